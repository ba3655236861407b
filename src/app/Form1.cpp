#include "Form1.h"

#include "Controls.h"
#include "FavouritesTable.h"
#include "Layout.h"
#include "OutputPane.h"
#include "QtDialogs.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>

#include <algorithm>
#include <exception>
#include <new>
#include <stdexcept>

namespace Vantrim {

const QString Form1::idleText = QStringLiteral("Vantrim v2.0 By Tobrin");

namespace {

constexpr QSize clientSize{562, 553};

const QString outOfMemoryText = QStringLiteral("not enough memory to finish");

// The named system colours of the design, taken from the user's palette.
QColor appWorkspace() { return QApplication::palette().color(QPalette::Dark); }
QColor control() { return QApplication::palette().color(QPalette::Window); }
QColor controlDarkDark() { return QApplication::palette().color(QPalette::Shadow); }
QColor controlText() { return QApplication::palette().color(QPalette::WindowText); }
QColor highlightText() { return QApplication::palette().color(QPalette::HighlightedText); }

// A font asked for by its design name, then, where the system lacks the
// Windows fonts, by its metric-compatible faces. Windows has them all.
QFont font(QStringList families, qreal points, QFont::StyleHint hint)
{
#ifdef Q_OS_WIN
    families = families.mid(0, 1);
#endif
    QFont f;
    f.setFamilies(families);
    f.setPointSizeF(points);
    f.setStyleHint(hint);
    return f;
}
QFont courierNew(qreal points)
{
    return font({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")}, points, QFont::Monospace);
}
QFont timesNewRoman(qreal points)
{
    return font({QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif")}, points, QFont::Serif);
}
QFont msSansSerif(qreal points)
{
    return font({QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"), QStringLiteral("Liberation Sans")},
                points, QFont::SansSerif);
}

void setColours(QWidget* widget, const QColor& back, const QColor& fore)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, back);
    palette.setColor(QPalette::WindowText, fore);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

template <typename T>
T* named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Keyboard focus order of one container, lowest tab index first.
class TabOrder {
public:
    void add(int tabIndex, QWidget* widget) { entries_.push_back({tabIndex, widget}); }
    void apply()
    {
        std::stable_sort(entries_.begin(), entries_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        QWidget* previous = nullptr;
        for (const auto& [index, widget] : entries_) {
            if (widget->focusPolicy() == Qt::NoFocus)
                continue;
            if (previous)
                QWidget::setTabOrder(previous, widget);
            previous = widget;
        }
    }

private:
    std::vector<std::pair<int, QWidget*>> entries_;
};

QWidget* makePage(const char* name)
{
    auto* page = named(new QWidget, name);
    page->resize(TabControl::pageArea.size());
    setColours(page, appWorkspace(), control());
    return page;
}

// One page of the tab control: made, given its header, and filled with its
// controls at their designed places; finish() sets the keyboard order by the
// controls' tab indexes.
class PageBuilder {
public:
    PageBuilder(TabControl* tabs, const char* name, const QString& header)
        : page_(makePage(name)), layout_(new AnchorLayout(page_, TabControl::pageArea.size()))
    {
        tabs->addPage(page_, header);
    }

    QWidget* page() const { return page_; }

    template <typename T>
    T* place(T* widget, QRect design, int anchors, int tabIndex)
    {
        widget->setParent(page_);
        layout_->add(widget, design, anchors);
        order_.add(tabIndex, widget);
        return widget;
    }

    QLabel* heading(const char* name, const QString& text, int tabIndex)
    {
        auto* label = named(new QLabel(text), name);
        label->setAlignment(Qt::AlignCenter);
        label->setFont(courierNew(9.75));
        setColours(label, controlDarkDark(), controlText());
        return place(label, QRect(48, 12, 474, 23), AnchorTopLeftRight, tabIndex);
    }

    QLabel* fieldLabel(const char* name, const QString& text, QRect design, int tabIndex)
    {
        auto* label = named(new QLabel(text), name);
        label->setAlignment(Qt::AlignCenter);
        label->setFont(msSansSerif(12));
        return place(label, design, AnchorTopLeftRight, tabIndex);
    }

    QPushButton* button(const char* name, const QString& text, QRect design, int anchors, int tabIndex,
                        bool courier = false)
    {
        auto* button = named(new QPushButton(text), name);
        // Enter presses the focused button, as Space does.
        button->setAutoDefault(true);
        QPalette palette = button->palette();
        palette.setColor(QPalette::Button, appWorkspace());
        palette.setColor(QPalette::ButtonText, highlightText());
        button->setPalette(palette);
        if (courier)
            button->setFont(courierNew(9));
        return place(button, design, anchors, tabIndex);
    }

    OutputPane* pane(const char* name, QRect design, int tabIndex, bool wrap, const QLabel* heading)
    {
        auto* pane = named(new OutputPane, name);
        pane->setWordWrap(wrap);
        pane->setAccessibleName(heading->text());
        return place(pane, design, AnchorAll, tabIndex);
    }

    QComboBox* profileList(const char* name, QRect design, int tabIndex, QLabel* label)
    {
        auto* list = named(new QComboBox, name);
        list->setEditable(true);
        // Typed text never becomes an entry: the entries must stay aligned
        // with the profile table.
        list->setInsertPolicy(QComboBox::NoInsert);
        list->setAccessibleName(label->text());
        // The edit field, where typing goes, is read out on its own too.
        list->lineEdit()->setAccessibleName(label->text());
        label->setBuddy(list);
        return place(list, design, AnchorTopLeftRight, tabIndex);
    }

    DataGrid* grid(const char* name, const QString& captionText, QAbstractItemModel* model, QRect design, int anchors,
                   int tabIndex)
    {
        auto* grid = named(new DataGrid(captionText), name);
        grid->caption()->setFont(courierNew(9));
        setColours(grid->caption(), controlDarkDark(), controlText());
        grid->setModel(model);
        QHeaderView* header = grid->view()->horizontalHeader();
        header->setDefaultSectionSize(168);
        QPalette palette = header->palette();
        palette.setColor(QPalette::ButtonText, controlText());
        palette.setColor(QPalette::WindowText, controlText());
        header->setPalette(palette);
        return place(grid, design, anchors, tabIndex);
    }

    void finish() { order_.apply(); }

private:
    QWidget* page_;
    AnchorLayout* layout_;
    TabOrder order_;
};

// The roles a screen reader is given where a widget's own would mislead:
// the window is a window (a plain top-level widget would be a client area)
// and the grid's container a group (a frame would be a window).
QAccessibleInterface* accessibleRole(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (className == QLatin1String(Form1::staticMetaObject.className()))
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (className == QLatin1String(DataGrid::staticMetaObject.className()))
        return new QAccessibleWidget(widget, QAccessible::Grouping);
    return nullptr;
}

} // namespace

Form1::Form1()
{
    static const bool rolesInstalled = (QAccessible::installFactory(accessibleRole), true);
    Q_UNUSED(rolesInstalled);
    platform::setDefaultDialogs(qtDialogs());
    InitializeComponent();
}

Form1::~Form1() = default;

void Form1::InitializeComponent()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Vantrim"));
    QIcon icon(QStringLiteral(":/Form1/$this.Icon"));
    icon.addFile(QStringLiteral(":/Form1/$this.Icon.48"));
    setWindowIcon(icon);
    setColours(this, appWorkspace(), control());
    resize(clientSize);
    auto* window = new AnchorLayout(this, clientSize);

    // Front to back: status bar, tab control, banner.
    lblUser = named(new QLabel(QStringLiteral("Vantrim"), this), "lblUser");
    lblUser->setAlignment(Qt::AlignCenter);
    lblUser->setFont(courierNew(9.75));
    setColours(lblUser, controlDarkDark(), controlText());
    window->dockTop(lblUser, 23);

    tabMain = named(new TabControl(this), "tabMain");
    tabMain->setFont(timesNewRoman(9));
    tabMain->tabBar()->setFont(timesNewRoman(9)); // its style sheet stops the font from being inherited
    window->add(tabMain, QRect(-8, 24, 578, 515), AnchorAll);

    status = named(new QStatusBar(this), "status");
    {
        QPalette palette = status->palette();
        palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
        palette.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::WindowText));
        status->setPalette(palette);
        status->setAutoFillBackground(true);
    }
    status->showMessage(idleText);
    window->dockBottom(status, 16);
    status->raise();

    // Page 1: graphics cache.
    {
        PageBuilder page(tabMain, "tabGraphics", QStringLiteral("  Graphics Cache"));
        tabGraphics = page.page();
        label2 = page.heading("label2", QStringLiteral("Clean Battlefield 2 Graphics Cache"), 11);
        btnView = page.button("btnView", QStringLiteral("Show Files"), {48, 45, 130, 23}, AnchorTopLeft, 12, true);
        btnCleanse = page.button("btnCleanse", QStringLiteral("Cleanse Files"), {224, 45, 130, 23}, AnchorTop, 5, true);
        btnExit = page.button("btnExit", QStringLiteral("Exit"), {400, 44, 130, 23}, AnchorTopRight, 6, true);
        txtResults = page.pane("txtResults", {24, 80, 522, 385}, 4, false, label2);
        page.finish();
    }

    // Page 2: account settings.
    {
        PageBuilder page(tabMain, "tabAccount", QStringLiteral("Account Settings"));
        tabAccount = page.page();
        label1 = page.heading("label1", QStringLiteral("Copy Account Settings To A Different Account"), 10);
        lblSrcProf = page.fieldLabel("lblSrcProf", QStringLiteral("Source Profile:"), {48, 44, 122, 23}, 4);
        cmbSrcProf = page.profileList("cmbSrcProf", {192, 44, 306, 23}, 3, lblSrcProf);
        lblDestProf = page.fieldLabel("lblDestProf", QStringLiteral("Dest Profile:"), {48, 84, 122, 23}, 6);
        cmbDestProf = page.profileList("cmbDestProf", {192, 84, 306, 23}, 5, lblDestProf);
        btnUpdateProf = page.button("btnUpdateProf", QStringLiteral("Update Profile"), {64, 124, 178, 23}, AnchorTopLeft, 7);
        btnExit2 = page.button("btnExit2", QStringLiteral("Exit"), {328, 124, 178, 23}, AnchorTopRight, 8);
        txtAccount = page.pane("txtAccount", {32, 160, 506, 305}, 9, false, label1);
        page.finish();
    }

    // Page 3: server history.
    {
        PageBuilder page(tabMain, "tabGeneral", QStringLiteral("Server History"));
        tabGeneral = page.page();
        lblHistory = page.heading("lblHistory", QStringLiteral("Clean Server History"), 13);
        lblProfHistory = page.fieldLabel("lblProfHistory", QStringLiteral("Profile:"), {72, 44, 90, 23}, 12);
        cmbHistory = page.profileList("cmbHistory", {184, 44, 306, 23}, 11, lblProfHistory);
        btnCleanHistory = page.button("btnCleanHistory", QStringLiteral("Clean History"), {80, 80, 168, 23}, AnchorTopLeft, 17);
        btnExit3 = page.button("btnExit3", QStringLiteral("Exit"), {328, 80, 168, 23}, AnchorTopRight, 18);
        txtHistory = page.pane("txtHistory", {32, 120, 506, 345}, 14, false, lblHistory);
        txtHistory->setFont(timesNewRoman(9));
        page.finish();
    }

    // Page 4: server favourites.
    {
        PageBuilder page(tabMain, "tabFav", QStringLiteral("Server Favorites"));
        tabFav = page.page();
        btnApplyChanges = page.button("btnApplyChanges", QStringLiteral("Apply Changes"), {24, 16, 96, 23}, AnchorTopLeft, 3);
        lblProfile = page.fieldLabel("lblProfile", QStringLiteral("Profile:"), {117, 16, 64, 23}, 2);
        cmbProfiles = page.profileList("cmbProfiles", {181, 16, 248, 21}, 1, lblProfile);
        btnResetFavs = page.button("btnResetFavs", QStringLiteral("Reset Favorites"), {440, 16, 112, 23}, AnchorTopRight, 4);

        dataServ = new FavouritesTable(this);
        tblFavs = page.grid("tblFavs", QStringLiteral("                    Battlefield 2 Server Favorites"), dataServ,
                            {13, 48, 544, 425}, AnchorTopBottom, 0);
        // A character a cell refuses is named by its rule on the status line.
        tblFavs->setEditorValidator([this](int column, QLineEdit* editor) {
            return new FavouriteCellValidator(column, editor, [this](const QString& rule) { setStatus(rule); });
        });
        page.finish();
        // A click on a control of the page is that control's own, never the
        // page's.
        for (QWidget* child : tabFav->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            child->setAttribute(Qt::WA_NoMousePropagation);
    }

    // Page 5: logo cache.
    {
        PageBuilder page(tabMain, "tabLogo", QStringLiteral("Logo Cache"));
        tabLogo = page.page();
        label3 = page.heading("label3", QStringLiteral("Clean Battlefield 2 Logo Cache"), 11);
        btnCleanLogo = page.button("btnCleanLogo", QStringLiteral("Cleanse Logos"), {40, 60, 130, 23}, AnchorTopLeft, 8, true);
        btnExit1 = page.button("btnExit1", QStringLiteral("Exit"), {400, 60, 130, 23}, AnchorTopRight, 9, true);
        txtLogoResults = page.pane("txtLogoResults", {32, 112, 506, 353}, 7, true, label3);
        page.finish();
    }

    // Page 6: movies.
    {
        PageBuilder page(tabMain, "tabMovies", QStringLiteral("Disable Movies"));
        tabMovies = page.page();
        lblMovies = page.heading("lblMovies", QStringLiteral("Disable Battlefield 2 Movies"), 12);
        btnFindFolder = page.button("btnFindFolder", QStringLiteral("Find BF2 Folder"), {40, 60, 130, 23}, AnchorTopLeft, 15, true);
        btnRenameMovies = page.button("btnRenameMovies", QStringLiteral("Rename Movies"), {216, 60, 130, 23}, AnchorTop, 13, true);
        btnExit4 = page.button("btnExit4", QStringLiteral("Exit"), {400, 60, 130, 23}, AnchorTopRight, 14, true);
        txtMovies = page.pane("txtMovies", {32, 112, 506, 353}, 8, true, lblMovies);
        page.finish();
    }

    tabMain->setCurrentIndex(0);

    // The event wiring; the window's load event is setVisible's first call.
    connect(tabMain, &TabControl::pageChosen, this, [this] { runHandler(&Form1::tabFav_Click); });
    wire(btnView, &Form1::btnView_Click);
    wire(btnExit, &Form1::btnExit_Click);
    wire(btnCleanse, &Form1::btnCleanse_Click);
    wire(btnExit3, &Form1::btnExit_Click);
    wire(btnCleanHistory, &Form1::btnCleanHistory_Click);
    wire(btnExit2, &Form1::btnExit_Click);
    wire(btnUpdateProf, &Form1::btnUpdateProf_Click);
    tabFav->installEventFilter(this); // a click on the page's bare surface
    wire(btnResetFavs, &Form1::cmbProfiles_SelectedIndexChanged);
    wire(btnApplyChanges, &Form1::btnApplyChanges_Click);
    connect(cmbProfiles, &QComboBox::currentIndexChanged, this,
            [this] { runHandler(&Form1::cmbProfiles_SelectedIndexChanged); });
    wire(btnExit1, &Form1::btnExit_Click);
    wire(btnCleanLogo, &Form1::btnCleanLogo_Click);
    wire(btnFindFolder, &Form1::btnFindFolder_Click);
    wire(btnExit4, &Form1::btnExit_Click);
    wire(btnRenameMovies, &Form1::btnRenameMovies_Click);
}

void Form1::wire(QPushButton* button, void (Form1::*handler)())
{
    connect(button, &QPushButton::clicked, this, [this, handler] { runHandler(handler); });
}

void Form1::runHandler(void (Form1::*handler)())
{
    QString description;
    try {
        (this->*handler)();
        return;
    } catch (const std::bad_alloc&) {
        description = outOfMemoryText;
    } catch (const std::length_error&) {
        // What the standard library throws for a string or list past its
        // largest size; its text names the library's function, not the cause.
        description = outOfMemoryText;
    } catch (const std::exception& error) {
        description = QString::fromLocal8Bit(error.what());
    } catch (...) {
        description = QStringLiteral("unknown error");
    }
    platform::dialogs().message(QStringLiteral("Error: ") + description, QString());
    setStatus(idleText);
}

void Form1::setStatus(const QString& text)
{
    status->showMessage(text);
}

Form1::Activity::Activity(Form1& form, const QString& text) : form_(form)
{
    form_.setStatus(text);
    form_.status->repaint();
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

Form1::Activity::~Activity()
{
    if (running_)
        QApplication::restoreOverrideCursor();
}

void Form1::Activity::end()
{
    if (!running_)
        return;
    running_ = false;
    form_.setStatus(idleText);
    form_.status->repaint();
    QApplication::restoreOverrideCursor();
}

QString Form1::statusText() const
{
    return status->currentMessage();
}

void Form1::setVisible(bool visible)
{
    if (visible && !loadDone_) {
        loadDone_ = true;
        runHandler(&Form1::Form1_Load);
        // A load stopped half-way by an error has set no folders to act on:
        // the window closes as when none was verified.
        if (!started_ && !closed_)
            closeUnverified();
    }
    // A window closed by its load event is never shown.
    if (visible && closed_)
        return;
    QWidget::setVisible(visible);
}

void Form1::closeEvent(QCloseEvent* event)
{
    closed_ = true;
    event->accept();
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tabFav && event->type() == QEvent::MouseButtonRelease) {
        // The event's type says it is a mouse event.
        const auto* click = static_cast<const QMouseEvent*>(event);
        if (click->button() == Qt::LeftButton && tabFav->rect().contains(click->position().toPoint()))
            runHandler(&Form1::tabFav_Click);
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::btnExit_Click()
{
    close();
}

} // namespace Vantrim
