#pragma once
// A job's sink in the window: the job's report goes to one output pane,
// gathered and added in one go (PaneBatch); its boxes and its questions go
// through the dialog seam, with what it wrote so far on show first.

#include "OutputPane.h"
#include "platform/jobs/JobSink.h"

namespace Vantrim {

class PaneSink final : public platform::JobSink {
public:
    // `pane` may be null, for a job whose page has no pane.
    explicit PaneSink(OutputPane* pane) : pane_(pane), batch_(pane) {}

    void clear() override;
    void write(const QString& piece) override;
    void message(const platform::JobMessage& message) override;
    std::optional<std::size_t> choosePrefix(const std::vector<QStringList>& rows) override;
    std::optional<std::filesystem::path> pickFolder() override;

    // Adds what was written so far to the pane (as the sink's end does).
    void flush();

private:
    OutputPane* pane_;
    PaneBatch batch_;
};

} // namespace Vantrim
