/*
 * Wraps a poppler document and hands its contents out as Qt values, so no poppler type reaches the
 * callers. Opening comes first and yields either an engine that owns the document or null; after
 * that each query stands alone. Page queries load the page afresh and drop it on return, so no
 * page state is kept between calls. A page that cannot be loaded gives an empty or zero answer
 * instead of an error.
 */
#include "imports/pdf/pdf_engine.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <mutex>

namespace quillmar {
namespace {

// Ligatures as the letters they join (U+FB00 to U+FB06: ff, fi, fl, ffi,
// ffl, long st, st), so a word reads, shows and is found as it is typed.
QString withoutLigatures(QString text)
{
    static const char* const letters[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
    // Runs from the end because a replacement lengthens the text: only positions already visited
    // shift. U+FB03 picks index 3, so one character becomes the three of "ffi".
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const char16_t c = text.at(i).unicode();
        if (c >= 0xFB00 && c <= 0xFB06)
            text.replace(i, 1, QLatin1String(letters[c - 0xFB00]));
    }
    return text;
}

QString fromUString(const poppler::ustring& text)
{
    // The byte array carries no terminating zero, so its size is passed along.
    const poppler::byte_array bytes = text.to_utf8();
    return withoutLigatures(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
}

// A broken file makes poppler write a line per fault to standard error;
// the import's own answer is what the user sees.
void quietPopplerOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

} // namespace

PDFEngine::PDFEngine(std::unique_ptr<poppler::document> document) : m_document(std::move(document)) {}

// Defined here because the header only forward-declares the poppler document, and the unique_ptr
// needs the complete type to delete it.
PDFEngine::~PDFEngine() = default;

std::unique_ptr<PDFEngine> PDFEngine::open(const QString& path)
{
    quietPopplerOnce();
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path.toStdString()));
    if (!document)
        return nullptr;
    return std::unique_ptr<PDFEngine>(new PDFEngine(std::move(document)));
}

bool PDFEngine::locked() const
{
    return m_document->is_locked();
}

int PDFEngine::pageCount() const
{
    return m_document->pages();
}

QRectF PDFEngine::cropBox(int page) const
{
    std::unique_ptr<poppler::page> p(m_document->create_page(page));
    if (!p)
        return {};
    const poppler::rectf r = p->page_rect(poppler::crop_box);
    // Normalizing matters to callers that test isEmpty(): a box with a negative width or height
    // would count as empty.
    return QRectF(r.x(), r.y(), r.width(), r.height()).normalized();
}

int PDFEngine::rotation(int page) const
{
    std::unique_ptr<poppler::page> p(m_document->create_page(page));
    if (!p)
        return 0;
    switch (p->orientation()) {
    case poppler::page::landscape: return 90;
    case poppler::page::upside_down: return 180;
    case poppler::page::seascape: return 270;
    default: return 0;
    }
}

QString PDFEngine::title() const
{
    return fromUString(m_document->get_title());
}

QString PDFEngine::author() const
{
    return fromUString(m_document->get_author());
}

QList<PDFWord> PDFEngine::words(int page) const
{
    QList<PDFWord> words;
    std::unique_ptr<poppler::page> p(m_document->create_page(page));
    if (!p)
        return words;
    const std::vector<poppler::text_box> boxes = p->text_list(poppler::page::text_list_include_font);
    words.reserve(qsizetype(boxes.size()));
    for (const poppler::text_box& box : boxes) {
        PDFWord word;
        word.text = fromUString(box.text());
        const poppler::rectf r = box.bbox();
        word.box = QRectF(r.x(), r.y(), r.width(), r.height());
        if (box.has_font_info()) {
            // Counted on poppler's own text, not on word.text, where a ligature has already become
            // several letters and would push the last index too far.
            const int glyphs = int(box.text().size());
            word.firstFont = QString::fromStdString(box.get_font_name(0));
            word.lastFont = QString::fromStdString(box.get_font_name(glyphs > 0 ? glyphs - 1 : 0));
            word.size = box.get_font_size();
        }
        word.spaceAfter = box.has_space_after();
        // Keeps the value within 0 to 3, so 4 would become 0.
        word.rotation = box.rotation() & 3;
        words.append(word);
    }
    return words;
}

QImage PDFEngine::render(int page, double scale, const QRect& pixels, bool grey) const
{
    std::unique_ptr<poppler::page> p(m_document->create_page(page));
    if (!p)
        return {};
    poppler::page_renderer renderer;
    renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
    renderer.set_image_format(grey ? poppler::image::format_gray8 : poppler::image::format_argb32);
    // A point is 1/72 inch, so scale 1 is 72 dpi and scale 2 is 144.
    const double dpi = 72.0 * scale;
    // An empty rectangle means the whole page, so a caller wanting only a part must rule out an
    // empty one first.
    const poppler::image image = pixels.isEmpty()
        ? renderer.render_page(p.get(), dpi, dpi)
        : renderer.render_page(p.get(), dpi, dpi, pixels.x(), pixels.y(), pixels.width(), pixels.height());
    if (!image.is_valid())
        return {};
    // Borrows poppler's pixels without copying; the format here must match the one set on the
    // renderer.
    const QImage view(reinterpret_cast<const uchar*>(image.const_data()), image.width(), image.height(),
                      image.bytes_per_row(), grey ? QImage::Format_Grayscale8 : QImage::Format_ARGB32_Premultiplied);
    return view.copy(); // the poppler image's pixels go with it
}

} // namespace quillmar
