#pragma once
// Stand-ins for the register's three editing windows until they exist: hidden, empty windows of the
// right class names, so that start-up creates its six objects in their order and the "Tables" menu has
// windows to show. The register windows replace this header.

#include <QWidget>

namespace vantrel::app {

class TRisksForm : public QWidget {
    Q_OBJECT
public:
    explicit TRisksForm(QWidget* parent = nullptr) : QWidget(parent, Qt::Window) {
        setObjectName(QStringLiteral("RisksForm"));
        setWindowTitle(QStringLiteral("RisksForm"));
    }
};

class TControlsForm : public QWidget {
    Q_OBJECT
public:
    explicit TControlsForm(QWidget* parent = nullptr) : QWidget(parent, Qt::Window) {
        setObjectName(QStringLiteral("ControlsForm"));
        setWindowTitle(QStringLiteral("ControlsForm"));
    }
};

class TInvolvementForm : public QWidget {
    Q_OBJECT
public:
    explicit TInvolvementForm(QWidget* parent = nullptr) : QWidget(parent, Qt::Window) {
        setObjectName(QStringLiteral("InvolvementForm"));
        setWindowTitle(QStringLiteral("InvolvementForm"));
    }
};

} // namespace vantrel::app
