#pragma once
// A page of the window: it owns its controls, its buttons' handlers and one
// table of where its controls stand (PagePlan). The frame around it (Form1)
// hands it the shared state and runs its jobs (PageHost).

#include "app/Controls.h"
#include "app/GameState.h"
#include "app/JobRunner.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QAbstractButton;
class QAbstractItemModel;
class QComboBox;
class QLabel;
class QPushButton;

namespace Vantrim {

class AnchorLayout;
class DataGrid;
class OutputPane;

// The font a control is given; Inherited takes the page's.
enum class ControlFont { Inherited, CourierNew9, CourierNew975, MsSansSerif12, TimesNewRoman9 };

// Where one control of a page stands: its designed rectangle on the page,
// the edges it keeps its distance from, its font and its tab index.
struct ControlPlace {
    const char* name;
    QRect design;
    int anchors;
    ControlFont font;
    int tabIndex;
};

// A page's object name, header text and the places of its controls.
struct PagePlan {
    const char* name;
    QString header;
    std::vector<ControlPlace> controls;

    // The place of the control named `name`; stops the program if the plan
    // has none, as that is a slip in the page's own code.
    const ControlPlace& place(const char* name) const;
    // The page's name in file names (the guide's pictures): its header in
    // lower case, the words joined by "-" ("server-history").
    QString fileName() const;
};

// A job of a page as the frame runs it: the status text while it runs
// (empty: the status bar is left alone), the pane its report goes to (may be
// null), the work done on the worker, and what the page does with its
// result once it is over (on the window's thread, after the job's boxes).
struct PageJob {
    QString activity;
    OutputPane* pane = nullptr;
    JobRunner::Work work;
    std::function<void(const platform::JobResult&)> done = {};
};

// What a page gets from the window around it.
class PageHost {
public:
    virtual GameState& state() = 0;
    // Runs `job`; while it runs no control that could start another job
    // takes input.
    virtual void runJob(PageJob job) = 0;
    // Runs a handler; an error escaping it is shown in a box.
    virtual void runHandler(const std::function<void()>& handler) = 0;
    // Fills every page's profile lists, once a run.
    virtual void listProfiles() = 0;
    virtual void setStatus(const QString& text) = 0;

protected:
    ~PageHost() = default;
};

class Page : public QWidget, public TabStops {
    Q_OBJECT

public:
    Page(PageHost& host, const PagePlan& plan);

    const PagePlan& plan() const { return plan_; }

    // The profiles were listed: a page with profile lists fills them.
    virtual void profilesListed(const QStringList& names);
    // The window is on show and its folders found.
    virtual void windowShown();
    // The first control of the page's keyboard order that takes the focus
    // now, or the last.
    QWidget* tabStop(bool last) const override;

protected:
    // Tab and Shift+Tab go through the page's controls in the order of its
    // table, then out to the page strip, wherever Qt's focus chain would
    // lead.
    bool focusNextPrevChild(bool next) override;

public:

protected:
    PageHost& host() const { return host_; }
    GameState& state() const { return host_.state(); }

    // The page's controls, each made, named and put in its place by the plan.
    QLabel* heading(const char* name, const QString& text);
    QLabel* fieldLabel(const char* name, const QString& text);
    QPushButton* button(const char* name, const QString& text);
    // An "Exit" button: it closes the window.
    QPushButton* exitButton(const char* name);
    OutputPane* pane(const char* name, bool wrap, const QLabel* heading);
    QComboBox* profileList(const char* name, QLabel* label);
    DataGrid* grid(const char* name, const QString& captionText, QAbstractItemModel* model);
    // The keyboard order by the controls' tab indexes; after the last control.
    void finishLayout();

    // Runs `handler` of the page on every click of `button`.
    template <typename P>
    void wire(QAbstractButton* button, void (P::*handler)())
    {
        wireClick(button, [this, handler] { (static_cast<P*>(this)->*handler)(); });
    }

private:
    void wireClick(QAbstractButton* button, std::function<void()> handler);
    template <typename T>
    T* place(T* widget, const char* name);

    PageHost& host_;
    const PagePlan& plan_;
    AnchorLayout* layout_;
    std::vector<std::pair<int, QWidget*>> order_;
};

} // namespace Vantrim
