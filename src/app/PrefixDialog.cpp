#include "PrefixDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace Vantrim {

namespace {

constexpr int folderColumn = 0;
constexpr int sourceColumn = 1;
constexpr int lastPlayedColumn = 2;

// A tool tip guesses markup from the text's shape: the folder is escaped and
// wrapped, so it shows as it is, spaces kept.
QString plainToolTip(const QString& text)
{
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

// The list of prefixes, its columns always within its width: "Last played"
// at its full width, "Found through" at its own up to half of what is left,
// and the folder in the rest, shortened in its middle where it must be (its
// whole text is its tooltip).
class PrefixList : public QTreeWidget {
public:
    explicit PrefixList(QWidget* parent) : QTreeWidget(parent)
    {
        setTextElideMode(Qt::ElideMiddle);
        header()->setStretchLastSection(false);
        header()->setSectionResizeMode(QHeaderView::Fixed);
        header()->setSectionResizeMode(folderColumn, QHeaderView::Stretch);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QTreeWidget::resizeEvent(event);
        fitColumns();
    }

private:
    int wanted(int column) const
    {
        return std::max(sizeHintForColumn(column), header()->sectionSizeHint(column));
    }

    void fitColumns()
    {
        const int width = viewport()->width();
        const int lastPlayed = wanted(lastPlayedColumn);
        const int source = std::min(wanted(sourceColumn), std::max(0, width - lastPlayed) / 2);
        header()->resizeSection(lastPlayedColumn, lastPlayed);
        header()->resizeSection(sourceColumn, source);
    }
};

} // namespace

std::unique_ptr<QDialog> makePrefixDialog(const std::vector<QStringList>& rows, QWidget* parent)
{
    auto dialog = std::make_unique<QDialog>(parent);
    dialog->setObjectName(QStringLiteral("dlgPrefixes"));
    dialog->setWindowTitle(QStringLiteral("Choose The Wine Prefix"));
    auto* layout = new QVBoxLayout(dialog.get());
    layout->addWidget(new QLabel(
        QStringLiteral("Battlefield 2 was found in more than one Wine prefix. Choose the one to work on:"), dialog.get()));

    auto* list = new PrefixList(dialog.get());
    list->setObjectName(QStringLiteral("lstPrefixes"));
    list->setRootIsDecorated(false);
    list->setHeaderLabels({QStringLiteral("Battlefield 2 folder"), QStringLiteral("Found through"),
                           QStringLiteral("Last played")});
    for (const QStringList& row : rows) {
        auto* item = new QTreeWidgetItem(row);
        for (int column = 0; column < row.size(); ++column)
            item->setToolTip(column, plainToolTip(row[column]));
        list->addTopLevelItem(item);
    }
    if (list->topLevelItemCount() > 0)
        list->setCurrentItem(list->topLevelItem(0));
    layout->addWidget(list);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog.get());
    buttons->setObjectName(QStringLiteral("btnsPrefixes"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog.get(), &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog.get(), &QDialog::reject);
    QObject::connect(list, &QTreeWidget::itemDoubleClicked, dialog.get(), &QDialog::accept);
    layout->addWidget(buttons);
    dialog->resize(720, 240);
    return dialog;
}

} // namespace Vantrim
