/*
 * Builds the About box by hand at fixed pixel positions. A sunken panel holds the program picture,
 * the name, the version, a credit line and a wrapped description. Below the panel, an OK button
 * accepts the dialog. exec() centres the box on the primary screen's available area each time
 * before running it modally.
 */
#include "app/AboutF.h"

#include "Version.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

// The picture lives in the static library's resources; this pulls them in at link time.
static void initAboutResources() {
    // Q_INIT_RESOURCE cannot be used inside a namespace, which is why it is called from this
    // file-level function.
    Q_INIT_RESOURCE(about);
}

namespace vantrel::app {

namespace {

// A label as the box places it: its text at (left, top), as wide as the text needs.
QLabel* label(QWidget* parent, const char* name, const QString& text, int left, int top) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setAlignment(Qt::AlignCenter);
    // adjustSize fits the label to its text before the move, so the caller fixes only the top-left
    // corner.
    l->adjustSize();
    l->move(left, top);
    return l;
}

} // namespace

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
    // The resources must be registered before the pixmap below is loaded from them.
    initAboutResources();
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("Vantrel - About"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setModal(true);
    setFixedSize(298, 213);
    // setWindowFlags replaces every flag at once, so the dialog, fixed-size, title and
    // close-button hints are given together.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken); // lowered outer, raised inner bevel
    Panel1->setGeometry(8, 8, 281, 161);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(8, 8, 81, 79);
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setPixmap(QPixmap(QStringLiteral(":/app/vantrel.jpg")));

    ProductName = label(Panel1, "ProductName", QStringLiteral("Vantrel"), 156, 21);
    Version = label(Panel1, "Version", QStringLiteral("Version ") + QLatin1String(kVersion), 135, 40);
    Copyright = label(Panel1, "Copyright", QStringLiteral("\u00a9 Vantrel team"), 194, 74);

    Comments = new QLabel(QStringLiteral("Vantrel programm is risk monitoring and scoring tool with Arachne "
                                         "Import/Export functionalities"),
                          Panel1);
    Comments->setObjectName(QStringLiteral("Comments"));
    Comments->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Comments->setWordWrap(true);
    // The description's box reaches below the panel's 161-pixel height (112 + 109 = 221), so the
    // panel clips any text past its lower edge.
    Comments->setGeometry(8, 112, 257, 109);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(111, 180, 75, 25);
    // As the default button, OK is pressed by Enter anywhere in the dialog.
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &TAboutForm::OKButtonClick);
}

int TAboutForm::exec() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // frameGeometry includes the window frame, so the whole window is centred and not just its
        // contents.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    return QDialog::exec();
}

void TAboutForm::OKButtonClick() {
    accept();
}

} // namespace vantrel::app
