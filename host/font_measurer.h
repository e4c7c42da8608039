// Text measured with real font metrics: faces found through fontconfig by name, weight and slant,
// shaped by HarfBuzz over FreeType. A face that is not installed gets fontconfig's substitute, so
// every request measures. Faces are loaded once and kept.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "host/text_measurer.h"

namespace qdhost {

class FontMeasurer : public TextMeasurer {
  public:
    FontMeasurer();
    ~FontMeasurer() override;
    FontMeasurer(const FontMeasurer&) = delete;
    FontMeasurer& operator=(const FontMeasurer&) = delete;

    double width(std::u16string_view text, const FontRequest& font) override;
    // The file of the face a request is served from; empty when fontconfig has none at all.
    std::string faceFile(const FontRequest& font);

  private:
    struct Face;
    using Key = std::tuple<std::string, int, bool>;
    Face& face(const FontRequest& font);

    struct Library;
    std::unique_ptr<Library> library_;
    std::map<Key, std::unique_ptr<Face>> faces_;
};

}  // namespace qdhost
