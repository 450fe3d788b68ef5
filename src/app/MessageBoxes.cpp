#include "MessageBoxes.h"

#include <QMessageBox>

namespace lumora {

bool popUpMessageOK(const QString& text, const QString& type)
{
    QMessageBox box;
    box.setWindowTitle(type);
    box.setText(text);
    if (type == QLatin1String("Critical"))
        box.setIcon(QMessageBox::Critical);
    else if (type == QLatin1String("Warning"))
        box.setIcon(QMessageBox::Warning);
    else
        box.setIcon(QMessageBox::Information);
    // No buttons added: the box shows OK alone, which is also its escape button.
    box.exec();
    // OK is the only way the box closes, so a Critical box always ends the program.
    return type == QLatin1String("Critical");
}

void showMessageOK(const QString& text, const QString& type)
{
    if (popUpMessageOK(text, type))
        throw ProgramExit{kCriticalExitStatus};
}

int popUpMessageOKCancel(const QString& text)
{
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Messages"));
    box.setIcon(QMessageBox::Information);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    return box.exec();
}

}  // namespace lumora
