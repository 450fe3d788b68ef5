#pragma once
// The conversion of a decimal number literal to the nearest double, shared by
// the JSON reader of the input files and the JSON5 reader of the settings.

namespace lumora {

// The literal [first, last) to the nearest double.  The literal is already
// checked by its reader: an optional '-', digits with an optional '.' (digits
// on at least one side of it), an optional exponent ('e' or 'E', an optional
// sign, digits).  Beyond the range of doubles the result is infinity or zero
// (with the literal's sign), told apart by the literal's magnitude however
// many digits, leading zeros included, it has.
double decimalToDouble(const char* first, const char* last);

}  // namespace lumora
