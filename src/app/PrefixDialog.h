#pragma once
// The chooser of Wine prefixes (Linux): a small modal dialog listing the
// prefixes that hold the game, best first, with OK and Cancel.

#include <QDialog>
#include <QStringList>
#include <memory>
#include <vector>

class QTreeWidget;

namespace Vantrim {

// The dialog with one line per row (per-user folder, found through, last
// played), the first selected. Its list is named "lstPrefixes".
std::unique_ptr<QDialog> makePrefixDialog(const std::vector<QStringList>& rows, QWidget* parent = nullptr);

} // namespace Vantrim
