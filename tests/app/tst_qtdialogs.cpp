// The real dialogs show texts from disk as plain text: a name holding markup
// shows its tags as they are, and nothing in it can be clicked.

#include "app/QtDialogs.h"
#include "platform/fence/FileSystem.h"
#include "platform/jobs/LinkRefusal.h"
#ifndef _WIN32
#include "app/PrefixDialog.h"
#endif

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

using namespace Vantrim;

namespace {

// Each name holds markup that rich text would change: bold tags would vanish, and the anchor would
// become a clickable link.
const QString boldName = QStringLiteral("<b>x</b>");
const QString linkName = QStringLiteral("<a href=\"https://x.invalid\">y</a>");

// The box of a link refused at a folder named `name`.
QString linkRefusalOf(const QString& name)
{
    // A refusal at OpenFolder with the name in both the folder and the link target, so the markup
    // reaches the box text by two routes.
    platform::FileFailure refusal;
    refusal.op = platform::FileOp::OpenFolder;
    refusal.path = platform::pathFromText("/home/player/Battlefield 2/" + name.toStdString());
    refusal.linkTarget = platform::pathFromText("/srv/" + name.toStdString());
    return platform::linkRefusalText(refusal);
}

} // namespace

class TestQtDialogs : public QObject {
    Q_OBJECT

private slots:
    // Two rows check the link refusal's text, and the third also carries markup in the details
    // that the box shows on request.
    void messageBoxShowsPlainText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("details");
        QTest::newRow("Link Not Followed, bold") << linkRefusalOf(boldName) << QString();
        QTest::newRow("Link Not Followed, link") << linkRefusalOf(linkName) << QString();
        QTest::newRow("Error, with details") << "Error: Could not open " + linkName << "Could not open " + boldName;
    }
    void messageBoxShowsPlainText()
    {
        QFETCH(QString, text);
        QFETCH(QString, details);
        QLabel* label = nullptr;
        Qt::TextFormat format = Qt::AutoText;
        QString shown, spoken, shownDetails;
        // message() blocks in the modal box's own event loop, so this zero-delay timer runs inside
        // it: it reads the label's format, text and accessible name, reads any details, then
        // closes the box so message() returns.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // qt_msgbox_label is the object name Qt gives the box's main text label.
            label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            if (label) {
                format = label->textFormat();
                shown = label->text();
                if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label))
                    spoken = accessible->text(QAccessible::Name);
            }
            // The details edit exists only when details were given; otherwise shownDetails stays
            // empty, matching the null details of the first two rows.
            if (const auto* edit = box->findChild<QTextEdit*>())
                shownDetails = edit->toPlainText();
            box->done(QMessageBox::Ok);
        });
        qtDialogs().message(text, platform::linkRefusalCaption, details);
        // label stays null when no modal box was found, so this also proves that a box appeared.
        QVERIFY(label);
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(shown, text);
        QCOMPARE(spoken, text); // a screen reader reads the tags and the line breaks too
        QCOMPARE(shownDetails, details);
    }

#ifndef _WIN32
    // The chooser's tool tips show a folder as it is, markup and spaces kept.
    void prefixToolTipsShowPlainText()
    {
        // The two spaces check that runs of whitespace survive; collapsed HTML would shrink them
        // to one.
        const QString folder = "~/Games/" + linkName + "  " + boldName;
        const auto dialog = makePrefixDialog({{folder, "Wine: " + boldName, "never"}});
        const auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("lstPrefixes"));
        QVERIFY(list);
        for (const int column : {0, 1}) {
            const QString tip = list->topLevelItem(0)->toolTip(column);
            // The tip must be rich text that escapes the markup, so turning it back into plain
            // text gives exactly the item's text.
            QVERIFY(Qt::mightBeRichText(tip));
            QTextDocument document;
            document.setHtml(tip);
            QCOMPARE(document.toPlainText(), list->topLevelItem(0)->text(column));
        }
    }
#endif
};

QTEST_MAIN(TestQtDialogs)
#include "tst_qtdialogs.moc"
