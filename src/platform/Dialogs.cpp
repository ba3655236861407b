#include "Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

namespace Vantrim::platform {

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

class QtDialogs final : public Dialogs {
public:
    void message(const QString& text, const QString& caption, const QString& details) override
    {
        const NormalCursor cursor;
        QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok,
                        QApplication::activeWindow());
        box.setDetailedText(details);
        box.exec();
    }

    std::optional<std::filesystem::path> pickFolder() override
    {
        const NormalCursor cursor;
        const QString folder =
            QFileDialog::getExistingDirectory(QApplication::activeWindow());
        if (folder.isEmpty())
            return std::nullopt;
#ifdef _WIN32
        return std::filesystem::path(QDir::toNativeSeparators(folder).toStdU16String());
#else
        return std::filesystem::path(QFile::encodeName(folder).toStdString());
#endif
    }
};

QtDialogs realDialogs;
Dialogs* current = &realDialogs;

} // namespace

Dialogs& dialogs()
{
    return *current;
}

DialogsOverride::DialogsOverride(Dialogs& replacement) : previous_(current)
{
    current = &replacement;
}

DialogsOverride::~DialogsOverride()
{
    current = previous_;
}

} // namespace Vantrim::platform
