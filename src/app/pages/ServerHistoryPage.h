#pragma once
// The "Server History" page: "Clean History" drops a profile's server-history
// lines from its General.con.

#include "Page.h"

namespace Vantrim {

class ServerHistoryPage : public Page {
    Q_OBJECT

public:
    static const PagePlan layout;

    explicit ServerHistoryPage(PageHost& host);

    void profilesListed(const QStringList& names) override;

private:
    void cleanHistory();

    QLabel* heading_;
    QLabel* profileLabel_;
    QComboBox* profile_;
    QPushButton* clean_;
    QPushButton* exit_;
    OutputPane* report_;
};

} // namespace Vantrim
