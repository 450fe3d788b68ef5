// Lumora Viewer: program entry.
#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLabel placeholder(QStringLiteral("Lumora Viewer"));
    placeholder.show();
    return app.exec();
}
