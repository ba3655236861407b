/*
 * Default answers of a sink that never asks: each decision is nullopt, progress is dropped and no
 * stop is requested; showClosing hands on a closing box only when one is set.
 */
#include "JobSink.h"

namespace Vantrim::platform {

std::optional<std::size_t> JobSink::choosePrefix(const std::vector<QStringList>&)
{
    return std::nullopt;
}

std::optional<std::filesystem::path> JobSink::pickFolder()
{
    return std::nullopt;
}

void JobSink::progress(int, int) {}

bool JobSink::stopRequested() const
{
    return false;
}

void showClosing(JobSink& sink, const JobResult& result)
{
    if (result.closing)
        sink.message(*result.closing);
}

} // namespace Vantrim::platform
