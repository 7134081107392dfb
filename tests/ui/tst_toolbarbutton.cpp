/*
 * Exercises toolbar buttons that hold their caption, tooltip and picture themselves and create a
 * QAction when ToolButton() is first called. That first call is the turning point in these tests:
 * some settings made earlier are carried into the item, and later ones reach it only in part. Raw
 * image bytes go in through a small subclass, while the ready-made buttons bring their own
 * pictures. QtTest runs the private slots and repeats mainButtons() for each row of its data slot.
 * The name registry is reached through static calls, so its entries are not tied to one test's
 * locals.
 */
#include "ui/main/MainToolbarButtons.h"
#include "shell/TSLToolbar.h"
#include "shell/ToolbarButton.h"

#include <QAction>
#include <QtTest>

using namespace Qt::StringLiterals;

// Reaches the protected members the preferences window's buttons use.
class ProbeButton : public ToolbarButton {
public:
    // The base constructor runs before the bytes are in place, so they are stored first and
    // CreatePicture() is then called explicitly to decode them.
    ProbeButton(const QByteArray& png) : ToolbarButton(QStringLiteral("Probe"), QStringLiteral("ProbeButton"))
    {
        mImageContents = png;
        CreatePicture();
    }
    // Repeats the constructor's two steps on a finished button, which lets a test follow one
    // picture with another.
    void setContents(const QByteArray& png)
    {
        mImageContents = png;
        CreatePicture();
    }
};

class TestToolbarButton : public QObject {
    Q_OBJECT
private slots:
    void mainButtons_data();
    void mainButtons();
    void lazyToolButton();
    void settersBeforeAndAfterBuild();
    void invalidPictureIgnored();
    void actionRunsCallback();
    void registryReplacesByName();
    void separatorStyle();
};

// The kind column has two uses in mainButtons(): it picks the class to build and is passed as the
// internal name, which must come back as the item's objectName.
void TestToolbarButton::mainButtons_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("Import") << "ImportToolbarButton" << "Import a standards set from a file";
    QTest::newRow("Export") << "ExportToolbarButton" << "Export the selected standards set to a file";
    QTest::newRow("AddSet") << "AddSetToolbarButton" << "Add a new set to your standards set library";
    QTest::newRow("ShowLevels") << "ShowLevelsToolbarButton"
                                << "Display the level and numbering hierarchy for the selected standards set";
}

void TestToolbarButton::mainButtons()
{
    QFETCH(QString, kind);
    QFETCH(QString, tooltip);
    // A new row needs a branch of its own below, because a kind that matches none of the
    // comparisons builds ShowLevelsToolbarButton.
    std::unique_ptr<ToolbarButton> button;
    if (kind == u"ImportToolbarButton"_s)
        button = std::make_unique<ImportToolbarButton>(u"Caption"_s, kind);
    else if (kind == u"ExportToolbarButton"_s)
        button = std::make_unique<ExportToolbarButton>(u"Caption"_s, kind);
    else if (kind == u"AddSetToolbarButton"_s)
        button = std::make_unique<AddSetToolbarButton>(u"Caption"_s, kind);
    else
        button = std::make_unique<ShowLevelsToolbarButton>(u"Caption"_s, kind);
    // Picture and tooltip come with the class; the item is built only when first asked for.
    QCOMPARE(button->Tooltip(), tooltip);
    // QPixmap gives no access to single pixels, so the alpha checks work on a QImage copy.
    const QImage image = button->Image().toImage();
    QCOMPARE(image.size(), QSize(48, 48));
    QVERIFY(image.hasAlphaChannel());
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0); // a transparent corner: drawn, not a filled square
    // Must run before ToolButton(): Enabled() is false while there is no item, although the item
    // then starts out enabled.
    QVERIFY(!button->Enabled());
    QAction* item = button->ToolButton();
    QCOMPARE(item->objectName(), kind);
    QCOMPARE(item->text(), QStringLiteral("Caption"));
    QCOMPARE(item->toolTip(), tooltip);
    QVERIFY(!item->icon().isNull());
    QVERIFY(item->isEnabled());
    QVERIFY(!item->isSeparator());
}

void TestToolbarButton::lazyToolButton()
{
    ToolbarButton button(QStringLiteral("A"), QStringLiteral("AButton"));
    QAction* first = button.ToolButton();
    QCOMPARE(button.ToolButton(), first);
    // Uses the button's implicit conversion to QAction*, which must hand out the same item and not
    // build a second one.
    QAction* converted = button;
    QCOMPARE(converted, first);
}

void TestToolbarButton::settersBeforeAndAfterBuild()
{
    ToolbarButton button(QStringLiteral("A"), QStringLiteral("AButton"));
    // A disabled state set this early is remembered and applied when the item is built, unlike the
    // pushed state on the next line.
    button.setEnabled(false);
    button.setPushed(true); // no item yet: nothing to push
    QVERIFY(!button.Enabled());
    QAction* item = button.ToolButton();
    QVERIFY(!item->isEnabled());
    QVERIFY(!item->isChecked());
    QVERIFY(!button.Pushed());

    // Once the item exists, caption, tooltip and enabled state are passed straight on to it, so
    // the pointer fetched earlier shows the new values.
    button.setDisplayName(QStringLiteral("B"));
    button.setTooltip(QStringLiteral("tip"));
    button.setEnabled(true);
    QCOMPARE(item->text(), QStringLiteral("B"));
    QCOMPARE(item->toolTip(), QStringLiteral("tip"));
    QVERIFY(button.Enabled());
    button.setPushed(true);
    QVERIFY(button.Pushed());

    // Name, style and picture are taken over when the item is built. Changed afterwards, they
    // leave it as it was: objectName stays "AButton" while InternalName() already returns
    // "Renamed".
    button.setInternalName(QStringLiteral("Renamed"));
    button.setToolButtonStyle(ToolbarButton::kSeparatorStyle);
    button.setImage(QPixmap(8, 8));
    QCOMPARE(item->objectName(), QStringLiteral("AButton"));
    QVERIFY(!item->isSeparator());
    QVERIFY(item->icon().isNull());
    QCOMPARE(button.InternalName(), QStringLiteral("Renamed"));
}

void TestToolbarButton::invalidPictureIgnored()
{
    ProbeButton empty{QByteArray()};
    QVERIFY(empty.Image().isNull());
    // Begins like a PNG but has no image behind it, so a check of the first bytes alone would not
    // be enough to pass.
    ProbeButton garbage{QByteArray("\x89PNG not really")};
    QVERIFY(garbage.Image().isNull());
    QVERIFY(garbage.ToolButton()->icon().isNull());
    // A good picture stays when a bad one follows.
    ProbeButton probe{QByteArray()};
    QPixmap pixmap(4, 4);
    pixmap.fill(Qt::red);
    probe.setImage(pixmap);
    probe.setContents("broken");
    QCOMPARE(probe.Image().size(), QSize(4, 4));
}

void TestToolbarButton::actionRunsCallback()
{
    ToolbarButton button(QStringLiteral("A"), QStringLiteral("AButton"));
    button.Action(); // none set: nothing happens
    // Counting starts after the call without a handler, so the expected 1 comes from the second
    // Action() alone.
    int runs = 0;
    button.setActionHandler([&runs] { ++runs; });
    button.Action();
    QCOMPARE(runs, 1);
}

void TestToolbarButton::registryReplacesByName()
{
    QVERIFY(!ToolbarButtons::GetButton(QStringLiteral("NeverRegistered")));
    // Both buttons share the internal name and differ in caption; the comparisons below are by
    // pointer, so they tell which object the registry holds.
    auto first = std::make_shared<ToolbarButton>(QStringLiteral("1"), QStringLiteral("Same"));
    auto second = std::make_shared<ToolbarButton>(QStringLiteral("2"), QStringLiteral("Same"));
    ToolbarButtons::AddButton(first);
    QCOMPARE(ToolbarButtons::GetButton(QStringLiteral("Same")), first);
    ToolbarButtons::AddButton(second);
    QCOMPARE(ToolbarButtons::GetButton(QStringLiteral("Same")), second);
}

void TestToolbarButton::separatorStyle()
{
    ToolbarButton button(QString(), QStringLiteral("Sep"));
    // The style has to be set before ToolButton(), since an item already built does not become a
    // separator.
    button.setToolButtonStyle(ToolbarButton::kSeparatorStyle);
    QVERIFY(button.ToolButton()->isSeparator());
    TSLToolbar toolbar;
    QCOMPARE(toolbar.toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
}

QTEST_MAIN(TestToolbarButton)
#include "tst_toolbarbutton.moc"
