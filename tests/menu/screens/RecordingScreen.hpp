#pragma once

#include <QBoxLayout>
#include <QStringList>

#include "screens/Screen.hpp"

// A page that records its refresh calls as "name+" and "name-" in a shared log.
class RecordingScreen : public Screen {
public:
    RecordingScreen(QWidget* parent, QString name, QStringList& log)
        : Screen(parent), name_(std::move(name)), log_(log)
    {
        mainLayout_->addLayout(titleLayout_);
        mainLayout_->addLayout(contentLayout_, 1);
        mainLayout_->addLayout(bottomLayout_);
    }
    void refresh(bool active) override { log_.append(name_ + (active ? "+" : "-")); }

private:
    QString name_;
    QStringList& log_;
};
