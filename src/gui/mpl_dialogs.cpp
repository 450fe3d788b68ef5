#include "mpl_dialogs.h"

#include "mpl_figure.h"

namespace mpl {

void showSubplotsDialog(Figure*, QWidget*) {}
void showCustomizeDialog(Figure*, QWidget*) {}

}  // namespace mpl
