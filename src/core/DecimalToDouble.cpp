#include "DecimalToDouble.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace lumora {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

// std::from_chars rounds correctly; a result beyond the range of doubles it
// reports as out of range and leaves the value alone.  The correctly rounded
// result is then infinity or zero, told apart by the literal's magnitude.
double decimalToDouble(const char* first, const char* last)
{
    double d = 0.0;
    const auto [end, ec] = std::from_chars(first, last, d);
    if (ec != std::errc::result_out_of_range)
        return d;  // the literal was checked: all of it is read
    const bool negative = *first == '-';
    // Magnitude: the power of ten of the first significant digit, from the
    // digits before and after the point and the exponent (saturated).
    long long leading = 0;  // power of ten of the first non-zero digit, mantissa only
    bool found = false;
    const char* p = first + (negative ? 1 : 0);
    const char* intStart = p;
    while (p < last && isDigit(*p))
        ++p;
    const char* intEnd = p;
    for (const char* q = intStart; q < intEnd && !found; ++q)
        if (*q != '0') {
            leading = intEnd - q - 1;
            found = true;
        }
    if (p < last && *p == '.') {
        ++p;
        for (const char* q = p; q < last && isDigit(*q); ++q)
            if (!found && *q != '0') {
                leading = -(q - p) - 1;
                found = true;
            }
        while (p < last && isDigit(*p))
            ++p;
    }
    long long exponent = 0;
    if (p < last && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool expNegative = p < last && *p == '-';
        if (p < last && (*p == '+' || *p == '-'))
            ++p;
        // Leading zeros add nothing; saturated far beyond any digit position
        // of a text below 4 GiB, so that the sum below keeps its sign.
        for (; p < last; ++p)
            exponent = exponent < 1'000'000'000'000'000 ? exponent * 10 + (*p - '0') : exponent;
        if (expNegative)
            exponent = -exponent;
    }
    const bool overflow = found && leading + exponent >= 0;
    const double magnitude = overflow ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}

}  // namespace lumora
