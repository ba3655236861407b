#include "FocusLog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QTimer>

namespace Vantrim {

namespace {

// The focused control's name: its own objectName or, for an unnamed part
// (a cell editor, a drop-down list's edit field), the nearest named
// ancestor's. Qt's own internal names ("qt_...") are passed over.
QString controlName(const QWidget* widget)
{
    for (; widget; widget = widget->parentWidget()) {
        const QString name = widget->objectName();
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
            return name;
    }
    return QStringLiteral("-");
}

// `widget` or its nearest ancestor of type T; null for none.
template <typename T>
const T* enclosing(const QWidget* widget)
{
    for (; widget; widget = widget->parentWidget()) {
        if (const auto* found = qobject_cast<const T*>(widget))
            return found;
    }
    return nullptr;
}

// Writes "<control>", "<list> <current entry>" for a drop-down list or, in a
// grid, "<grid> <row> <column> <cell text>" with " editing" while a cell
// editor is open: one line per key released.
class FocusLog : public QObject {
public:
    explicit FocusLog(const QString& fileName) : QObject(qApp), file_(fileName) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // A release unhandled by a control goes on to its parents: log the
        // key once, after what its press started has been handled. A
        // modifier's own release adds no line.
        if (event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<const QKeyEvent*>(event);
            const bool modifier = key->key() == Qt::Key_Control || key->key() == Qt::Key_Shift
                || key->key() == Qt::Key_Alt || key->key() == Qt::Key_Meta || key->key() == Qt::Key_AltGr;
            if (!modifier && !key->isAutoRepeat() && key->timestamp() != lastKey_) {
                lastKey_ = key->timestamp();
                QTimer::singleShot(0, this, [this] { write(); });
            }
        }
        return false;
    }

private:
    void write()
    {
        const QWidget* focus = QApplication::focusWidget();
        QString line = controlName(focus);
        if (const auto* view = enclosing<QAbstractItemView>(focus)) {
            const QModelIndex cell = view->currentIndex();
            line = controlName(view) + QStringLiteral(" %1 %2 ").arg(cell.row()).arg(cell.column())
                + cell.data().toString();
            if (focus != view)
                line += QStringLiteral(" editing");
        } else if (const auto* list = enclosing<QComboBox>(focus)) {
            line = controlName(list) + QLatin1Char(' ') + list->currentText();
        }
        if (file_.isOpen() || file_.open(QIODevice::WriteOnly | QIODevice::Append)) {
            file_.write(line.toUtf8() + '\n');
            file_.flush();
        }
    }

    QFile file_;
    ulong lastKey_ = 0;
};

} // namespace

void startFocusLogFromEnvironment()
{
    const QString fileName = qEnvironmentVariable("VANTRIM_FOCUS_LOG");
    if (!fileName.isEmpty())
        qApp->installEventFilter(new FocusLog(fileName));
}

} // namespace Vantrim
