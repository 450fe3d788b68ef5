#pragma once
// The toolbar's Subplots and Customize dialogs.

class QWidget;

namespace mpl {

class Figure;

// Edits the figure's margins; changes show at once.
void showSubplotsDialog(Figure* fig, QWidget* parent);
// Edits title, labels, limits and scales of an axes and the main
// properties of its curves and images; applied on OK.
void showCustomizeDialog(Figure* fig, QWidget* parent);

}  // namespace mpl
