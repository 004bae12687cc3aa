/*
 * Shows report documents through one replaceable, process-wide preview service. By default that
 * service opens a modal, maximised PreviewWindow; KeptPreviewsScope puts a KeptPreviews service in
 * place for its lifetime and then restores the earlier one. PreviewWindow places a toolbar above a
 * scroll area that holds a PageView. The toolbar has print, PDF, an optional tab-separated file
 * save, page navigation and zoom. PageView paints one page of the Document at a
 * pixels-per-millimetre scale. Every page change goes through showPage and every zoom change
 * through applyZoom, which viewport resizes rerun for the two fitting modes.
 */
#include "reports/engine/preview.h"

#include "reports/engine/previewwindow.h"
#include "widgets/guard.h"
#include "widgets/messages.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

namespace talvera::reports {

namespace {

// The holder is a function-local static built lazily on first use. A reference to it is returned
// so setPreviews can move out of it and assign into it. If a null service is ever stored, the next
// call builds a fresh WindowPreviews.
std::unique_ptr<Previews>& current()
{
    static std::unique_ptr<Previews> service;
    if (!service)
        service = std::make_unique<WindowPreviews>();
    return service;
}

// Used by sizeHint, paintEvent and applyZoom, so the painted paper, the widget size and the
// fitting zooms agree on the margin.
constexpr double kBorder = 12; // pixels of grey around the page

} // namespace

Previews::~Previews() = default;

// Blocks in exec until the window closes. The parent is whichever window is active and may be
// null.
void WindowPreviews::show(const Document& document)
{
    PreviewWindow window(document, QApplication::activeWindow());
    window.setWindowState(window.windowState() | Qt::WindowMaximized);
    window.exec();
}

Previews& previews()
{
    return *current();
}

// Hands back the service it replaced so the caller can put it back later.
std::unique_ptr<Previews> setPreviews(std::unique_ptr<Previews> service)
{
    std::unique_ptr<Previews> previous = std::move(current());
    current() = std::move(service);
    return previous;
}

// kept_ points into the service the holder now owns, so it stays usable only until setPreviews
// replaces that service again.
KeptPreviewsScope::KeptPreviewsScope()
{
    auto kept = std::make_unique<KeptPreviews>();
    kept_ = kept.get();
    previous_ = setPreviews(std::move(kept));
}

// Nested scopes restore correctly only when destroyed in reverse order of construction, since each
// puts back what it found.
KeptPreviewsScope::~KeptPreviewsScope()
{
    setPreviews(std::move(previous_));
}

// ------------------------------------------------------------------ page view

PageView::PageView(const Document& document, QWidget* parent) : QWidget(parent), document_(document)
{
    setObjectName(QStringLiteral("pgPagina"));
}

void PageView::setPage(int page)
{
    // Clamps to the valid 0-based range. With 5 pages, 7 becomes 4 and -1 becomes 0. With no pages
    // the upper bound is max(0, -1) = 0, so page 0 is kept.
    page_ = std::clamp(page, 0, std::max(0, document_.pageCount() - 1));
    update();
}

void PageView::setPixelsPerMm(double scale)
{
    // A floor of 0.5 px/mm keeps a paintable page when a fitting zoom comes out tiny or negative
    // in a small viewport. The explicit resize is needed because the scroll area does not resize
    // its widget to the size hint by itself.
    scale_ = std::max(scale, 0.5);
    resize(sizeHint());
    updateGeometry();
    update();
}

QSize PageView::sizeHint() const
{
    const PageSetup& setup = document_.pageSetup();
    // A page 210 by 297 at scale 3 gives 630 + 24 = 654 by 891 + 24 = 915 pixels.
    return {static_cast<int>(setup.width() * scale_ + 2 * kBorder),
            static_cast<int>(setup.height() * scale_ + 2 * kBorder)};
}

void PageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const PageSetup& setup = document_.pageSetup();
    const QRectF paper(kBorder, kBorder, setup.width() * scale_, setup.height() * scale_);
    // The dark rectangle is drawn first and offset by 3 px, so the white paper covers it except
    // for a shadow strip at the right and bottom.
    painter.fillRect(paper.translated(3, 3), QColor(64, 64, 64));
    painter.fillRect(paper, Qt::white);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // After the translation the document paints from the paper's top-left corner. It gets the
    // scale so it can turn its millimetre positions into pixels.
    painter.translate(paper.topLeft());
    document_.paintPage(painter, page_, scale_);
    // Counts every paint of this view.
    ++painted_;
}

// ------------------------------------------------------------------ window

PreviewWindow::PreviewWindow(const Document& document, QWidget* parent)
    : QDialog(parent), document_(document)
{
    setObjectName(QStringLiteral("fmPreview"));
    setWindowTitle(QStringLiteral("Visualização - %1").arg(document.title()));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);

    btImprime = new QPushButton(QStringLiteral("Imprimir"), this);
    btImprime->setObjectName(QStringLiteral("btImprime"));
    btPdf = new QPushButton(QStringLiteral("Salvar PDF"), this);
    btPdf->setObjectName(QStringLiteral("btPdf"));
    // The file button exists only for documents with file output. Later code tests btArquivo for
    // null instead of assuming it.
    if (document.fileOutput()) {
        btArquivo = new QPushButton(QStringLiteral("Salvar arquivo"), this);
        btArquivo->setObjectName(QStringLiteral("btArquivo"));
    }
    auto* first = new QPushButton(QStringLiteral("|<"), this);
    auto* previous = new QPushButton(QStringLiteral("<"), this);
    auto* next = new QPushButton(QStringLiteral(">"), this);
    auto* last = new QPushButton(QStringLiteral(">|"), this);
    for (QPushButton* b : {first, previous, next, last})
        b->setMaximumWidth(40);
    pageBox_ = new QSpinBox(this);
    pageBox_->setObjectName(QStringLiteral("edPagina"));
    // The minimum of 1 keeps the spin box usable when the document has no pages.
    pageBox_->setRange(1, std::max(1, document.pageCount()));
    pageTotal_ = new QLabel(QStringLiteral("de %1").arg(document.pageCount()), this);
    zoom_ = new QComboBox(this);
    zoom_->setObjectName(QStringLiteral("cbZoom"));
    zoom_->addItems({QStringLiteral("Página inteira"), QStringLiteral("Largura da página"), QStringLiteral("50%"),
                     QStringLiteral("75%"), QStringLiteral("100%"), QStringLiteral("150%"), QStringLiteral("200%")});
    btFecha = new QPushButton(QStringLiteral("Fechar"), this);
    btFecha->setObjectName(QStringLiteral("btFecha"));
    // With auto-default off, pressing Enter in the spin box or the combo box does not click
    // whichever button the dialog has made default.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);

    auto* bar = new QHBoxLayout;
    bar->addWidget(btImprime);
    bar->addWidget(btPdf);
    if (btArquivo)
        bar->addWidget(btArquivo);
    bar->addSpacing(16);
    bar->addWidget(first);
    bar->addWidget(previous);
    bar->addWidget(new QLabel(QStringLiteral("Página"), this));
    bar->addWidget(pageBox_);
    bar->addWidget(pageTotal_);
    bar->addWidget(next);
    bar->addWidget(last);
    bar->addSpacing(16);
    bar->addWidget(zoom_);
    bar->addStretch(1);
    bar->addWidget(btFecha);

    view_ = new PageView(document, this);
    scroll_ = new QScrollArea(this);
    scroll_->setAlignment(Qt::AlignCenter);
    scroll_->setBackgroundRole(QPalette::Dark);
    scroll_->setWidget(view_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(scroll_, 1);
    // Lets eventFilter see viewport resizes so the fitting zooms can follow the window size.
    scroll_->viewport()->installEventFilter(this);
    resize(1000, 720);

    connect(btImprime, &QPushButton::clicked, this, widgets::guardedSlot([this] { printClick(); }));
    connect(btPdf, &QPushButton::clicked, this, widgets::guardedSlot([this] { savePdfClick(); }));
    if (btArquivo)
        connect(btArquivo, &QPushButton::clicked, this, widgets::guardedSlot([this] { saveFileClick(); }));
    connect(btFecha, &QPushButton::clicked, this, &QDialog::accept);
    connect(first, &QPushButton::clicked, this, [this] { showPage(0); });
    connect(previous, &QPushButton::clicked, this, [this] { showPage(currentPage() - 1); });
    connect(next, &QPushButton::clicked, this, [this] { showPage(currentPage() + 1); });
    connect(last, &QPushButton::clicked, this, [this] { showPage(document_.pageCount() - 1); });
    // The spin box counts pages from 1, while the view counts them from 0.
    connect(pageBox_, &QSpinBox::valueChanged, this, [this](int page) { showPage(page - 1); });
    connect(zoom_, &QComboBox::currentIndexChanged, this, [this] { applyZoom(); });
    // Runs with index 0 (whole page) before the viewport has its final size. The resize filter
    // then recomputes the scale once the window is shown.
    applyZoom();
}

void PreviewWindow::showPage(int page)
{
    // setPage may clamp the request, so the spin box reads the page back from the view. The
    // blocker stops valueChanged from re-entering showPage. Each new page starts scrolled to its
    // top.
    view_->setPage(page);
    const QSignalBlocker block(pageBox_);
    pageBox_->setValue(view_->page() + 1);
    scroll_->verticalScrollBar()->setValue(0);
}

void PreviewWindow::applyZoom()
{
    const PageSetup& setup = document_.pageSetup();
    // The room left for the page is the viewport less both borders and 4 px of slack.
    const QSize room = scroll_->viewport()->size() - QSize(static_cast<int>(2 * kBorder) + 4,
                                                           static_cast<int>(2 * kBorder) + 4);
    // Logical DPI over 25.4 gives pixels per millimetre at 100%. For example, 96 dpi gives about
    // 3.78.
    const double screenScale = logicalDpiX() / 25.4;
    double scale = screenScale;
    switch (zoom_->currentIndex()) {
    // Whole page uses the smaller of the two fits. For an 800×600 room and a 210×297 page that is
    // min(3.81, 2.02) = 2.02.
    case 0: scale = std::min(room.width() / setup.width(), room.height() / setup.height()); break;
    // Page width also takes off the vertical scroll bar's width, because a page fitted to the
    // width is usually taller than the viewport.
    case 1: scale = (room.width() - scroll_->verticalScrollBar()->sizeHint().width()) / setup.width(); break;
    case 2: scale = screenScale * 0.5; break;
    case 3: scale = screenScale * 0.75; break;
    case 4: scale = screenScale; break;
    case 5: scale = screenScale * 1.5; break;
    // Index 6, 200%, is the last entry.
    default: scale = screenScale * 2; break;
    }
    view_->setPixelsPerMm(scale);
}

bool PreviewWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The fitting zooms follow the room the page has.
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize && zoom_->currentIndex() <= 1)
        applyZoom();
    return QDialog::eventFilter(watched, event);
}

void PreviewWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    // PageUp and PageDown move one page, and Ctrl+Home and Ctrl+End jump to the ends. Plain Home
    // and End, and all other keys, go on to QDialog.
    case Qt::Key_PageDown: showPage(currentPage() + 1); return;
    case Qt::Key_PageUp: showPage(currentPage() - 1); return;
    case Qt::Key_Home:
        if (event->modifiers() & Qt::ControlModifier) {
            showPage(0);
            return;
        }
        break;
    case Qt::Key_End:
        if (event->modifiers() & Qt::ControlModifier) {
            showPage(document_.pageCount() - 1);
            return;
        }
        break;
    default: break;
    }
    QDialog::keyPressEvent(event);
}

bool PreviewWindow::savePdf(const QString& path)
{
    // Shows the failing path in native form and returns false so callers can tell the save did not
    // happen.
    if (document_.writePdf(path))
        return true;
    widgets::messages().error(QStringLiteral("Não foi possível gravar o arquivo %1").arg(QDir::toNativeSeparators(path)));
    return false;
}

bool PreviewWindow::saveFile(const QString& path)
{
    if (document_.writeTabSeparated(path))
        return true;
    widgets::messages().error(QStringLiteral("Não foi possível gravar o arquivo %1").arg(QDir::toNativeSeparators(path)));
    return false;
}

QString PreviewWindow::proposedFileName() const
{
    const QString name = document_.defaultFileName();
    // cut is the last separator of either kind, or -1 when there is none. In that case mid(0)
    // keeps the whole name.
    const qsizetype cut = std::max(name.lastIndexOf(u'\\'), name.lastIndexOf(u'/'));
#ifdef Q_OS_WIN
    // The proposed folder (a floppy drive, "A:\") is kept where it exists.
    if (cut > 0 && QDir(name.left(cut + 1)).exists())
        return name;
#endif
    // Elsewhere, or when it is gone, the file name goes to the home folder.
    return QDir::home().filePath(name.mid(cut + 1));
}

void PreviewWindow::printClick()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(document_.pageSetup().pageLayout());
    printer.setDocName(document_.title());
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Imprimir"));
    dialog.setMinMax(1, std::max(1, document_.pageCount()));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!document_.print(printer))
        widgets::messages().error(QStringLiteral("Não foi possível imprimir o relatório"));
}

void PreviewWindow::savePdfClick()
{
    QString name = document_.title();
    // Characters that cannot appear in Windows file names become '-', so a title "a/b" proposes
    // "a-b.pdf".
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("-"));
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Salvar PDF"),
                                                      QDir::home().filePath(name + QStringLiteral(".pdf")),
                                                      QStringLiteral("Arquivos PDF (*.pdf)"));
    // An empty path means the dialog was cancelled.
    if (!path.isEmpty())
        savePdf(path);
}

void PreviewWindow::saveFileClick()
{
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Salvar arquivo"), proposedFileName(),
        QStringLiteral("Planilha em texto separado por tabulações (*.xls *.txt);;Todos os arquivos (*)"));
    if (!path.isEmpty())
        saveFile(path);
}

} // namespace talvera::reports
