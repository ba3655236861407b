#include "PrefixDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace Vantrim {

std::unique_ptr<QDialog> makePrefixDialog(const std::vector<QStringList>& rows, QWidget* parent)
{
    auto dialog = std::make_unique<QDialog>(parent);
    dialog->setObjectName(QStringLiteral("dlgPrefixes"));
    dialog->setWindowTitle(QStringLiteral("Choose The Wine Prefix"));
    auto* layout = new QVBoxLayout(dialog.get());
    layout->addWidget(new QLabel(
        QStringLiteral("Battlefield 2 was found in more than one Wine prefix. Choose the one to work on:"), dialog.get()));

    auto* list = new QTreeWidget(dialog.get());
    list->setObjectName(QStringLiteral("lstPrefixes"));
    list->setRootIsDecorated(false);
    list->setHeaderLabels({QStringLiteral("Battlefield 2 folder"), QStringLiteral("Found through"),
                           QStringLiteral("Last played")});
    for (const QStringList& row : rows)
        list->addTopLevelItem(new QTreeWidgetItem(row));
    if (list->topLevelItemCount() > 0)
        list->setCurrentItem(list->topLevelItem(0));
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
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
