/*
 * Turns a font request and a UTF-16 string into an advance width: fontconfig picks a font file,
 * FreeType opens it and HarfBuzz shapes the text with it. Both width and faceFile go through face,
 * which keeps its answer in faces_ under name, weight and slant, failures included. Faces are set
 * to the scale of their own units, so one cached face serves requests of different sizes. The
 * cached faces depend on the FreeType library held by library_ and must be released before it.
 */
#include "host/font_measurer.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <cmath>
#include <stdexcept>

namespace qdhost {

namespace {

// A weight of 0 or less counts as not given and becomes 400, so requests with 0 and with 400 share
// one cache entry.
int normalWeight(int weight) {
    return weight <= 0 ? 400 : weight;
}

}  // namespace

struct FontMeasurer::Library {
    Library() {
        if (FT_Init_FreeType(&freetype) != 0) throw std::runtime_error("FreeType cannot start");
        // This may give null; face then skips the matching and width falls back to its estimate.
        config = FcInitLoadConfigAndFonts();
    }
    ~Library() {
        if (config != nullptr) FcConfigDestroy(config);
        // FT_Done_FreeType also destroys the faces still open in the library, so a Face released
        // after this would touch freed memory.
        FT_Done_FreeType(freetype);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    FT_Library freetype = nullptr;
    FcConfig* config = nullptr;
};

// A face as fontconfig matched it, ready for shaping; none when no font file could be had.
struct FontMeasurer::Face {
    // The HarfBuzz font holds a reference of its own to the FreeType face, so both releases are
    // needed.
    ~Face() {
        if (font != nullptr) hb_font_destroy(font);
        if (ftFace != nullptr) FT_Done_Face(ftFace);
    }

    std::string file;
    FT_Face ftFace = nullptr;
    hb_font_t* font = nullptr;
    double unitsPerEm = 1000;
};

FontMeasurer::FontMeasurer() : library_(std::make_unique<Library>()) {}

FontMeasurer::~FontMeasurer() {
    // Faces before the library that made them.
    faces_.clear();
}

// Loads the face when it is not cached yet. The answer is also empty when fontconfig named a file
// that FreeType could not open.
std::string FontMeasurer::faceFile(const FontRequest& font) {
    return face(font).file;
}

FontMeasurer::Face& FontMeasurer::face(const FontRequest& request) {
    const Key key{request.face, normalWeight(request.weight), request.italic};
    auto found = faces_.find(key);
    if (found != faces_.end()) return *found->second;
    auto made = std::make_unique<Face>();
    if (library_->config != nullptr) {
        FcPattern* pattern = FcPatternCreate();
        if (!request.face.empty())
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.face.c_str()));
        // Fontconfig has a weight scale of its own: 400 becomes 80 and 700 becomes 200.
        FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(normalWeight(request.weight)));
        FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        // FcFontMatch expects both substitutions to have been applied to the pattern first.
        FcConfigSubstitute(library_->config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(library_->config, pattern, &result);
        FcPatternDestroy(pattern);
        FcChar8* file = nullptr;
        int index = 0;
        if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            if (FT_New_Face(library_->freetype, reinterpret_cast<const char*>(file), index, &made->ftFace) ==
                0) {
                // The file string belongs to match, so it is copied before match is destroyed.
                made->file = reinterpret_cast<const char*>(file);
                made->unitsPerEm = made->ftFace->units_per_EM != 0 ? made->ftFace->units_per_EM : 1000;
                // An em of as many points as the face has units, at 72 dots an inch: FreeType gives
                // advances in the face's own units (times 64), free of hinting, and the em size of a
                // request scales them afterwards.
                FT_Set_Char_Size(made->ftFace, 0, static_cast<FT_F26Dot6>(made->unitsPerEm * 64), 72, 72);
                made->font = hb_ft_font_create_referenced(made->ftFace);
                hb_ft_font_set_load_flags(made->font, FT_LOAD_NO_HINTING);
            } else {
                made->ftFace = nullptr;
            }
        }
        if (match != nullptr) FcPatternDestroy(match);
    }
    // A failed load is stored too, so it is not tried again. The map holds pointers, so the
    // returned reference survives later insertions.
    return *faces_.emplace(key, std::move(made)).first->second;
}

double FontMeasurer::width(std::u16string_view text, const FontRequest& request) {
    if (text.empty() || request.size <= 0) return 0;
    Face& f = face(request);
    if (f.font == nullptr) {
        // No font at all on this machine: half an em a character still gives text a width.
        return static_cast<double>(text.size()) * request.size / 2.0;
    }
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf16(buffer, reinterpret_cast<const std::uint16_t*>(text.data()),
                        static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(f.font, buffer, nullptr, 0);
    unsigned int count = 0;
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    double advance = 0;
    for (unsigned int i = 0; i < count; ++i) advance += positions[i].x_advance;
    hb_buffer_destroy(buffer);
    // With 1000 units per em and size 240, an advance of 64000 is 64000 / 64 = 1000 units, one em,
    // and gives 240.
    return advance / 64.0 * request.size / f.unitsPerEm;
}

}  // namespace qdhost
