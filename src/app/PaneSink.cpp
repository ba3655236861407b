/*
 * Pieces a job writes gather in the pane's batch, and flush adds them to the pane; with a null
 * pane writing, clearing and flushing do nothing, while boxes and questions still go to the
 * dialogs.
 */
#include "PaneSink.h"

#include "Dialogs.h"

namespace Vantrim {

void PaneSink::clear()
{
    if (!pane_)
        return;
    // Gathered pieces go in first, so the clear below leaves nothing pending that a later flush
    // would add back.
    batch_.flush();
    setPaneText(pane_, QString());
}

void PaneSink::write(const QString& piece)
{
    if (pane_)
        batch_ << piece;
}

void PaneSink::message(const platform::JobMessage& message)
{
    // What was written so far shows before the box blocks.
    flush();
    platform::dialogs().message(message.text, message.caption, message.details);
}

std::optional<std::size_t> PaneSink::choosePrefix([[maybe_unused]] const std::vector<QStringList>& rows)
{
#ifdef _WIN32
    // On Windows no choice is offered, so the dialogs are never asked.
    return std::nullopt;
#else
    return platform::dialogs().choosePrefix(rows);
#endif
}

std::optional<std::filesystem::path> PaneSink::pickFolder()
{
    return platform::dialogs().pickFolder();
}

void PaneSink::flush()
{
    if (pane_)
        batch_.flush();
}

} // namespace Vantrim
