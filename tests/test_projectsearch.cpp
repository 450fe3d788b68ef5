// Finding a project's settings file and line-model files below a folder.
#include "ProjectSearch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

using namespace lumora;

namespace {

void touch(const QString& path)
{
    // QFile::open does not create missing folders, so the parent path is made first; a path such
    // as a/Models/deep/er/still needs five levels at once.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

// The names of `folder`'s sub-folders in the order the file system lists them.
QStringList listedSubfolders(const QString& folder)
{
    QStringList names;
    // directory_iterator leaves out the dot entries and promises no sorted order, so the order to
    // expect has to be learned from the file system at run time.
    for (const auto& e : std::filesystem::directory_iterator(folder.toStdString()))
        if (e.is_directory())
            names << QString::fromStdString(e.path().filename().string());
    return names;
}

}  // namespace

class TestProjectSearch : public QObject {
    Q_OBJECT
private slots:
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("lineModel");
        QTest::addColumn<bool>("settings");
        QTest::newRow("plain") << "ModelsLine101.json" << true << false;
        // The part between the ModelsLine prefix and the .json ending may be empty; the "too
        // short" row below lacks the dot, so its ending does not match.
        QTest::newRow("empty star") << "ModelsLine.json" << true << false;
        QTest::newRow("lower case") << "modelsline7.JSON" << true << false;
        QTest::newRow("other prefix") << "xModelsLine1.json" << false << false;
        QTest::newRow("other suffix") << "ModelsLine1.json.bak" << false << false;
        QTest::newRow("too short") << "ModelsLinejson" << false << false;
        QTest::newRow("settings") << "ControllerSettings.json" << false << true;
        QTest::newRow("settings upper") << "CONTROLLERSETTINGS.JSON" << false << true;
        QTest::newRow("settings copy") << "ControllerSettings (1).json" << false << false;
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, lineModel);
        QFETCH(bool, settings);
        QCOMPARE(isLineModelFileName(name), lineModel);
        QCOMPARE(isProjectSettingsFileName(name), settings);
    }

    void searchesEveryDepthInWalkOrder()
    {
        QTemporaryDir tmp;
        const QString root = tmp.path();
        touch(root + "/ModelsLine1.json");
        touch(root + "/a/Models/ModelsLine2.json");
        touch(root + "/a/Models/deep/er/still/MODELSLINE3.json");
        touch(root + "/b/modelsline4.json");
        touch(root + "/b/sub/ControllerSettings.json");
        touch(root + "/b/notes.txt");

        const ProjectFiles found = findProjectFiles(root);
        QCOMPARE(found.settingsFiles, QStringList{root + "/b/sub/ControllerSettings.json"});

        // Inside a, the file in Models comes before the one further down, because a folder's own
        // files are listed before those of its sub-folders.
        const QStringList aFiles{root + "/a/Models/ModelsLine2.json", root + "/a/Models/deep/er/still/MODELSLINE3.json"};
        const QStringList bFiles{root + "/b/modelsline4.json"};
        QStringList expected{root + "/ModelsLine1.json"};
        // The root holds just the sub-folders a and b, so the one listed first fixes the order of
        // both groups.
        expected += listedSubfolders(root).first() == "a" ? aFiles + bFiles : bFiles + aFiles;
        QCOMPARE(found.lineModelFiles, expected);
    }

    void linksToFoldersAreNotFollowed()
    {
        QTemporaryDir tmp, outside;
        touch(outside.path() + "/ModelsLine9.json");
        // The link sits inside the searched folder and points at a real folder holding a matching
        // name, so following it would add ModelsLine9.json to the result.
        QVERIFY(QFile::link(outside.path(), tmp.path() + "/linked"));
        touch(tmp.path() + "/ModelsLine1.json");
        QCOMPARE(findProjectFiles(tmp.path()).lineModelFiles, QStringList{tmp.path() + "/ModelsLine1.json"});
    }

    void missingFolderFindsNothing()
    {
        // A folder that does not exist is no error for the search: both lists come back empty.
        const ProjectFiles found = findProjectFiles("/nonexistent/lumora/folder");
        QVERIFY(found.lineModelFiles.isEmpty());
        QVERIFY(found.settingsFiles.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestProjectSearch)
#include "test_projectsearch.moc"
