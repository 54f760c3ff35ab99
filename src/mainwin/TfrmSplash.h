#pragma once
// The window shown while the main window loads.
#include <QWidget>

namespace korvel {

class TfrmSplash : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSplash(QWidget *parent = nullptr);
};

} // namespace korvel
