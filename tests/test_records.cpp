// The application records: their defaults, the colour map a fresh view
// record starts with, and records owning their own sequences.
#include "Lumora_Main.h"

#include <QtTest>

// Qt Test runs each private slot as its own test, and each slot builds the records it needs, so
// the slots share no state and may run in any order. The first four compare freshly built records
// with literal defaults; the last changes some records and checks that others keep theirs.
class TestRecords : public QObject {
    Q_OBJECT
private slots:
    void viewSettingsStartWithTurbo();
    void viewSettingsDefaults();
    void defaultsAndPresets();
    void projectDefaults();
    void eachRecordOwnsItsSequences();
};

void TestRecords::viewSettingsStartWithTurbo()
{
    const RClickClass rc;
    const std::optional<lumora::ColorMap> turbo = lumora::ColorMap::byName(QStringLiteral("turbo"));
    // A failed QVERIFY returns from the slot, so turbo is never dereferenced when the lookup by
    // name finds nothing.
    QVERIFY(turbo);
    QCOMPARE(rc.cmap_active_id, 0);
    QCOMPARE(rc.cmap_active.name(), QStringLiteral("turbo"));
    QVERIFY(rc.cmap_active.size() > 1);
    QCOMPARE(rc.cmap_active.size(), turbo->size());
    // Not reversed: the table runs the same way as the named map's.
    for (int i : {0, turbo->size() / 2, turbo->size() - 1})
        QCOMPARE(rc.cmap_active.entry(i), turbo->entry(i));
    // Reversal swaps the first and last entries, so the comparison above can only reveal it if
    // those two differ.
    QVERIFY(rc.cmap_active.entry(0) != rc.cmap_active.entry(rc.cmap_active.size() - 1));
    QCOMPARE(rc.Flip_cmap, false);
}

void TestRecords::viewSettingsDefaults()
{
    const RClickClass rc;
    QCOMPARE(rc.cmin, 3.0);
    QCOMPARE(rc.cmax, 300.0);
    // The outer parentheses keep the commas in the braces from splitting the macro's arguments; a
    // list of one element needs none.
    QCOMPARE(rc.cmap_list, (QStringList{"turbo", "jet", "gist_ncar"}));
    QCOMPARE(rc.DOI_Line, true);
    QCOMPARE(rc.DatFit_Line, false);
    QCOMPARE(rc.BarWidth, 15);
    QCOMPARE(rc.YaxesElev, true);
    QCOMPARE(rc.XaxisFlip_sec1, false);
    QCOMPARE(rc.XaxisFlip_sec2, false);
    QCOMPARE(rc.Interp_sec1, true);
    QCOMPARE(rc.Interp_sec2, true);
}

void TestRecords::defaultsAndPresets()
{
    const DefaultClass d;
    QCOMPARE(d.MarkerColorSec1, QStringLiteral("C3"));
    QCOMPARE(d.MarkerColorSec2, QStringLiteral("C1"));
    QCOMPARE(d.InstTypeList, (QStringList{"Moska", "Moskap", "Tiroa", "PelVi"}));
    QCOMPARE(d.BarWidthList, (std::vector<int>{40, 15, 15, 15}));
    QCOMPARE(d.MarkerSizeList, (std::vector<double>{8, 2.5, 2.5, 2.5}));
    QCOMPARE(d.BaseMap, QStringList{"OpenStreetMap.Mapnik"});
}

void TestRecords::projectDefaults()
{
    const ProjectClass p;
    QVERIFY(p.Lines.empty() && p.utmX.empty() && p.utmY.empty());
    QVERIFY(p.InstrumetType.isText());
    QCOMPARE(p.InstrumetType.text, QStringLiteral("Tiroa"));
    QCOMPARE(p.ProjectName.text, QStringLiteral("ProjName"));
    QCOMPARE(p.Protocol.text, QStringLiteral("ProtocolName"));
    QCOMPARE(p.ScaleBarFactor, 1.0);
    QCOMPARE(p.MarkerSize, 3.0);
    QCOMPARE(p.MarkerSizeSec, 3.0);
    QCOMPARE(p.MarkerColor, QStringLiteral("Black"));
}

void TestRecords::eachRecordOwnsItsSequences()
{
    DefaultClass a;
    // Built before a is changed, so storage shared between the two would show up in b.
    const DefaultClass b;
    a.BaseMap.append(QStringLiteral("Esri.WorldImagery"));
    a.BarWidthList[0] = 99;
    QCOMPARE(b.BaseMap, QStringList{"OpenStreetMap.Mapnik"});
    QCOMPARE(b.BarWidthList[0], 40);
    // A record built after the changes shows whether they leaked into the defaults: a.BaseMap now
    // has two entries, a new one must have one.
    QCOMPARE(DefaultClass().BaseMap.size(), 1);

    ProjectClass p;
    p.Lines.emplace_back();
    p.utmX.push_back(1.0);
    QVERIFY(ProjectClass().Lines.empty());
    QVERIFY(ProjectClass().utmX.empty());

    RClickClass r;
    // Overwrites an element in place, where the project check above only grows empty sequences.
    r.cmap_list[0] = QStringLiteral("jet");
    QCOMPARE(RClickClass().cmap_list.first(), QStringLiteral("turbo"));
}

QTEST_GUILESS_MAIN(TestRecords)
#include "test_records.moc"
