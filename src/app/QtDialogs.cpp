#include "QtDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

#ifndef _WIN32
#include "PrefixDialog.h"

#include <QTreeWidget>
#endif

namespace Vantrim {

namespace {

// The normal cursor over a dialog, also when a job that shows the wait
// cursor asks the question; the job's cursor is back when the dialog closes.
class NormalCursor {
public:
    NormalCursor() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
    ~NormalCursor() { QApplication::restoreOverrideCursor(); }
    NormalCursor(const NormalCursor&) = delete;
    NormalCursor& operator=(const NormalCursor&) = delete;
};

class QtDialogs final : public platform::Dialogs {
public:
    void message(const QString& text, const QString& caption, const QString& details) override
    {
        const NormalCursor cursor;
        QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, QApplication::activeWindow());
        // The texts hold names from disk: never read as markup, so a name
        // shows as it is and nothing in it can be clicked. The details are
        // plain already.
        box.setTextFormat(Qt::PlainText);
        box.setDetailedText(details);
        box.exec();
    }

    std::optional<std::filesystem::path> pickFolder() override
    {
        const NormalCursor cursor;
        const QString folder = QFileDialog::getExistingDirectory(QApplication::activeWindow());
        if (folder.isEmpty())
            return std::nullopt;
#ifdef _WIN32
        return std::filesystem::path(QDir::toNativeSeparators(folder).toStdU16String());
#else
        return std::filesystem::path(QFile::encodeName(folder).toStdString());
#endif
    }

#ifndef _WIN32
    std::optional<std::size_t> choosePrefix(const std::vector<QStringList>& rows) override
    {
        const NormalCursor cursor;
        const auto dialog = makePrefixDialog(rows, QApplication::activeWindow());
        if (dialog->exec() != QDialog::Accepted)
            return std::nullopt;
        const auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("lstPrefixes"));
        const int index = list ? list->indexOfTopLevelItem(list->currentItem()) : -1;
        if (index < 0)
            return std::nullopt;
        return static_cast<std::size_t>(index);
    }
#endif
};

} // namespace

platform::Dialogs& qtDialogs()
{
    static QtDialogs dialogs;
    return dialogs;
}

} // namespace Vantrim
