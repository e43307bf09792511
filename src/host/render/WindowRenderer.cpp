/*
 * Draws each frame by walking the canvases' node trees and painting their graphics through SDL,
 * and turns SDL's events into pointer and key input. Drawing and input share one mapping between
 * the game's screen (origin bottom-left) and the window's pixels (origin top-left), which has to
 * be refreshed before a point or rectangle is converted. Uploaded textures, opened fonts and
 * rendered lines of text are cached between frames and belong to the SDL renderer's lifetime. The
 * constructor hooks drawing and polling into the player, and the destructor unhooks them. A static
 * object at the end offers the window to the framework when the library loads.
 */
#include "host/render/WindowRenderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/platform/Application.h"
#include "host/render/AudioOutput.h"
#include "host/render/SdlAudioDevice.h"
#include "host/render/WindowLibrary.h"
#include "host/ui/Button.h"
#include "host/ui/Canvas.h"
#include "host/render/CanvasGeometry.h"
#include "host/platform/Console.h"
#include "host/ui/EventSystem.h"
#include "host/ui/GUI.h"
#include "host/scene/GameObject.h"
#include "host/ui/Image.h"
#include "host/Player.h"
#include "host/ui/RawImage.h"
#include "host/ui/RectMask2D.h"
#include "host/scene/RectTransform.h"
#include "host/platform/Screen.h"
#include "host/ui/Selectable.h"
#include "host/ui/Text.h"
#include "host/ui/TextLayout.h"
#include "host/assets/Texture2D.h"

namespace Host {
namespace {

// The tints a control's graphic takes in its states, as the engine's default colour block has them.
constexpr Color kHighlighted{0.96f, 0.96f, 0.96f, 1};
constexpr Color kPressed{0.78f, 0.78f, 0.78f, 1};
// The same grey as the pressed tint, but the half alpha also lets the background show through.
constexpr Color kDisabled{0.78f, 0.78f, 0.78f, 0.5f};
// GUI labels without a size of their own.
constexpr int kLabelFontSize = 14;
// Font sizes are kept in a range a glyph cache can hold.
constexpr int kLargestFontPixels = 400;

// Alpha is multiplied along with the colours, so a graphic with alpha 0.8 under the disabled tint
// ends at 0.4.
Color Multiply(const Color& a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

Uint8 Byte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// Has to be called right after the failing call, since SDL keeps just its latest error. SDL_ttf
// reports through the same text.
std::string SdlError(const std::string& what) { return what + ": " + SDL_GetError(); }

}  // namespace

struct WindowRenderer::Impl {
  Player* player = nullptr;
  Options options;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  bool software = false;
  bool sound = false;
  int renderHook = 0;
  int inputStep = 0;
  // Counts calls of Render and numbers the screenshots. Capture composes without raising it, which
  // is why `composed` is kept apart.
  long frames = 0;
  PointerInput pointer;
  // Instance id of the button whose prompt was last logged as waiting, 0 while no prompt is open.
  int reportedPrompt = 0;
  // A multimap, because several files may be asked for the same frame.
  std::multimap<long, std::string> screenshots;
  bool screenshotKey = false;  // the next frame goes to the screenshot folder

  // Screen to window: window = offset + screen * scale, with y flipped.
  float scale = 1;
  // The margin on the left and at the top when the window's shape differs from the screen's.
  float offsetX = 0, offsetY = 0;
  int outputWidth = 1, outputHeight = 1;

  // The weak pointer keeps the cache from holding an asset alive, and tells whether the raw
  // pointer used as key still means the same object.
  struct TextureEntry {
    std::weak_ptr<Texture2D> source;
    SDL_Texture* texture = nullptr;
  };
  std::unordered_map<const Texture2D*, TextureEntry> textures;

  // One font per pixel size. A size that failed to open stays here as null, so its error is logged
  // once and not on each frame.
  std::map<int, TTF_Font*> fonts;
  struct TextKey {
    std::string text;
    int pixels;
    bool bold;
    // Compares the two cheap fields first and the string last. A field added to the key must be
    // added here too, or texts that differ in it would share one texture.
    friend bool operator<(const TextKey& a, const TextKey& b) {
      return std::tie(a.pixels, a.bold, a.text) < std::tie(b.pixels, b.bold, b.text);
    }
  };
  // A null texture records that the line could not be rendered.
  struct TextEntry {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    long usedInFrame = 0;
  };
  std::map<TextKey, TextEntry> texts;
  long composed = 0;  // counts compositions, for the text cache's age

  // Runs as well when Open throws halfway, so the window and renderer may still be null. The order
  // matters: textures go before their renderer, the renderer before its window, and fonts before
  // the font engine stops.
  ~Impl() {
    if (sound) AudioOutput::Close();
    for (auto& [key, entry] : texts) SDL_DestroyTexture(entry.texture);
    for (auto& [key, entry] : textures) SDL_DestroyTexture(entry.texture);
    for (auto& [size, font] : fonts) TTF_CloseFont(font);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    TTF_Quit();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    // The last part of SDL in use also lets go of what SDL holds for the whole process (its bus
    // connection to the desktop).
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  }

  // Reports what the window cannot do without by throwing. The font is checked before the window
  // is created, so a bad path does not make a window appear first.
  void Open() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) throw std::runtime_error(SdlError("no window can be opened"));
    if (TTF_Init() != 0) throw std::runtime_error(SdlError("the font engine cannot start"));
    if (options.fontPath.empty()) options.fontPath = kDefaultFont;
    if (!std::ifstream(options.fontPath)) throw std::runtime_error("the font " + options.fontPath + " cannot be read");
    int width = options.width, height = options.height;
    // If either side is missing, both are computed, so a single given side is not kept.
    if (width <= 0 || height <= 0) {
      SDL_Rect usable{0, 0, kLargestSide, kLargestSide};
      if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) usable = {0, 0, kLargestSide, kLargestSide};
      // Nine tenths of the display's usable area, capped at kLargestSide. With 1920 by 1040 usable
      // the bound is 936, and a 1000 by 2000 screen gets the factor 0.468 and a window of 468 by
      // 936. The 1.0 in the factor keeps a small screen from being enlarged.
      const float bound = static_cast<float>(std::min({kLargestSide, usable.w * 9 / 10, usable.h * 9 / 10}));
      const float sw = static_cast<float>(std::max(1, Screen::width())), sh = static_cast<float>(std::max(1, Screen::height()));
      const float fit = std::min({bound / sw, bound / sh, 1.0f});
      width = std::max(1, static_cast<int>(std::lround(sw * fit)));
      height = std::max(1, static_cast<int>(std::lround(sh * fit)));
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | (options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!window) throw std::runtime_error(SdlError("no window can be opened"));
    if (!options.software) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    // Reached both when software drawing was asked for and when no accelerated renderer could be
    // created.
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) throw std::runtime_error(SdlError("the window cannot be drawn on"));
    SDL_RendererInfo info{};
    // Asks the renderer that was really created, since the fallback may have chosen software
    // without the option being set.
    software = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    // Applies to filled rectangles; textures carry a blend mode of their own.
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    // Typed characters reach PollInput as SDL_TEXTINPUT events, which need text input to be on.
    SDL_StartTextInput();
    if (options.sound) {
      std::string error;
      // A failure here is a warning and not an exception. `sound` then stays false and the
      // destructor leaves the audio output alone.
      sound = AudioOutput::Open(&error);
      if (!sound) Console::LogWarning("The game plays without sound: " + error);
    }
  }

  // Fits the whole screen into the window and centres it. A 1080 by 1920 screen in a 1280 by 720
  // window gets scale 0.375, is 405 pixels wide and has offsetX 437.5 and offsetY 0. Sizes are
  // raised to at least 1 so that no division by zero follows.
  void UpdateMapping() {
    SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight);
    outputWidth = std::max(1, outputWidth);
    outputHeight = std::max(1, outputHeight);
    const float sw = static_cast<float>(std::max(1, Screen::width())), sh = static_cast<float>(std::max(1, Screen::height()));
    scale = std::min(static_cast<float>(outputWidth) / sw, static_cast<float>(outputHeight) / sh);
    offsetX = (static_cast<float>(outputWidth) - sw * scale) * 0.5f;
    offsetY = (static_cast<float>(outputHeight) - sh * scale) * 0.5f;
  }

  // The rectangle's top edge, y plus height, becomes the window's y. With scale 0.375 and a screen
  // 1920 high, a rectangle at y 0 and 100 high starts at 682.5 and ends at 720, the window's lower
  // edge.
  SDL_FRect ToWindow(const Rect& screen) const {
    const float sh = static_cast<float>(std::max(1, Screen::height()));
    return {offsetX + screen.x * scale, offsetY + (sh - screen.y - screen.height) * scale, screen.width * scale,
            screen.height * scale};
  }

  // The clip of a screen rectangle as whole window pixels; false when nothing of it shows.
  bool SetClip(const Rect& clip) {
    const SDL_FRect f = ToWindow(clip);
    SDL_Rect r{static_cast<int>(std::floor(f.x)), static_cast<int>(std::floor(f.y)), 0, 0};
    // Rounds outwards so that partly covered pixels stay inside: an extent from 10.4 to 20.2
    // becomes x 10 and width 11.
    r.w = static_cast<int>(std::ceil(f.x + f.w)) - r.x;
    r.h = static_cast<int>(std::ceil(f.y + f.h)) - r.y;
    const SDL_Rect whole{0, 0, outputWidth, outputHeight};
    SDL_Rect shown{};
    // On false the previous clip is still set, so the caller must not draw.
    if (!SDL_IntersectRect(&r, &whole, &shown)) return false;
    SDL_RenderSetClipRect(renderer, &shown);
    return true;
  }

  // Uploads a texture on its first use and returns the cached copy afterwards. Null means SDL
  // could not create it; that is not cached, so the next draw tries again.
  SDL_Texture* TextureOf(const std::shared_ptr<Texture2D>& source) {
    auto it = textures.find(source.get());
    // A new asset can get the address of one that is gone. Comparing the locked pointer finds this
    // out, and the stale copy is then replaced.
    if (it != textures.end() && it->second.source.lock() == source) return it->second.texture;
    if (it != textures.end()) {
      SDL_DestroyTexture(it->second.texture);
      textures.erase(it);
    }
    // Texture rows run from the bottom; the window's from the top.
    const int w = source->width(), h = source->height();
    const auto pixels = source->GetPixels32();
    std::vector<Color32> flipped(pixels.size());
    for (int y = 0; y < h; ++y) {
      // Row y goes to row h - 1 - y, so in a texture three rows high, row 0 lands in row 2.
      std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(y) * w, w,
                  flipped.begin() + static_cast<std::ptrdiff_t>(h - 1 - y) * w);
    }
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!texture) return nullptr;
    // The last argument is the length of a row in bytes, at four bytes per pixel.
    SDL_UpdateTexture(texture, nullptr, flipped.data(), w * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    textures[source.get()] = {source, texture};
    return texture;
  }

  // Forgets the textures of assets that are gone, so that their memory goes with them.
  void DropDeadTextures() {
    for (auto it = textures.begin(); it != textures.end();) {
      if (it->second.source.expired()) {
        SDL_DestroyTexture(it->second.texture);
        it = textures.erase(it);
      } else {
        ++it;
      }
    }
  }

  // Blends with what is already there and is cut by the clip that was set last.
  void FillRect(const Rect& screen, const Color& c) {
    const SDL_FRect r = ToWindow(screen);
    SDL_SetRenderDrawColor(renderer, Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a));
    SDL_RenderFillRectF(renderer, &r);
  }

  // `uv` is the part of the texture, origin bottom-left, shares of its size.
  void DrawTexture(const std::shared_ptr<Texture2D>& source, const Rect& uv, const Rect& screen, const Color& c) {
    SDL_Texture* texture = TextureOf(source);
    // Without a texture the rectangle is still painted, in the plain tint.
    if (!texture) return FillRect(screen, c);
    const float tw = static_cast<float>(source->width()), th = static_cast<float>(source->height());
    // The vertical share is turned over because the rows were flipped on upload. The lowest
    // quarter (y 0, height 0.25) of a texture 100 high is read from row 75 on.
    SDL_Rect part{static_cast<int>(std::lround(uv.x * tw)), static_cast<int>(std::lround((1 - uv.y - uv.height) * th)),
                  static_cast<int>(std::lround(uv.width * tw)), static_cast<int>(std::lround(uv.height * th))};
    // A share that rounds to no pixels still reads one, so a thin strip does not vanish.
    part.w = std::max(1, part.w);
    part.h = std::max(1, part.h);
    // The tint stays on the texture, which other graphics may share, so it is set before each
    // copy.
    SDL_SetTextureColorMod(texture, Byte(c.r), Byte(c.g), Byte(c.b));
    SDL_SetTextureAlphaMod(texture, Byte(c.a));
    const SDL_FRect r = ToWindow(screen);
    SDL_RenderCopyF(renderer, texture, &part, &r);
  }

  TTF_Font* FontOf(int pixels) {
    auto it = fonts.find(pixels);
    if (it != fonts.end()) return it->second;
    // Index 0 takes the first face when the file is a collection.
    TTF_Font* font = TTF_OpenFontIndex(options.fontPath.c_str(), pixels, 0);
    if (!font) Console::LogError(SdlError("the font " + options.fontPath + " cannot be opened"));
    fonts[pixels] = font;
    return font;
  }

  // Returns the rendered line from the cache or renders it now; null when that failed. A failure
  // is cached as well and is not tried again while the line keeps being asked for. The pointer
  // holds until Compose drops the entry, as adding to the map does not move others.
  const TextEntry* TextOf(const std::string& text, int pixels, bool bold) {
    TextKey key{text, pixels, bold};
    auto it = texts.find(key);
    if (it == texts.end()) {
      TextEntry entry;
      if (TTF_Font* font = FontOf(pixels)) {
        // Bold and normal lines share one font object, so the style is set before each rendering.
        TTF_SetFontStyle(font, bold ? TTF_STYLE_BOLD : TTF_STYLE_NORMAL);
        // Drawn white; the text's colour is applied when it is copied.
        if (SDL_Surface* surface = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255})) {
          entry.texture = SDL_CreateTextureFromSurface(renderer, surface);
          entry.width = surface->w;
          entry.height = surface->h;
          SDL_FreeSurface(surface);
        }
      }
      it = texts.emplace(std::move(key), entry).first;
    }
    // Marks the line as used, which keeps it through the clean-up at the end of Compose.
    it->second.usedInFrame = composed;
    return it->second.texture ? &it->second : nullptr;
  }

  // Lines of text in a window rectangle: `column` and `row` are 0 left/upper, 1 centre, 2 right/lower.
  void DrawLines(const std::vector<TextLayout::Line>& lines, const SDL_FRect& box, float linePixels, int pixels,
                 bool bold, const Color& c, int column, int row) {
    const float total = linePixels * static_cast<float>(lines.size());
    // Puts no, half or all of the spare height above the block. Two lines of 20 in a box of 100
    // start at 0, 30 or 60. When the text is taller than the box, the spare height is negative and
    // the text sticks out.
    const float top = box.y + (box.h - total) * static_cast<float>(row) * 0.5f;
    for (size_t i = 0; i < lines.size(); ++i) {
      // The line is skipped but keeps its height, because positions follow from the index.
      if (lines[i].text.empty()) continue;
      const TextEntry* entry = TextOf(lines[i].text, pixels, bold);
      if (!entry) continue;
      const float w = static_cast<float>(entry->width), h = static_cast<float>(entry->height);
      // Places the line by its column in the same way, and centres it within linePixels, since the
      // rendered height can differ from the line height.
      const SDL_FRect at{box.x + (box.w - w) * static_cast<float>(column) * 0.5f,
                         top + linePixels * static_cast<float>(i) + (linePixels - h) * 0.5f, w, h};
      SDL_SetTextureColorMod(entry->texture, Byte(c.r), Byte(c.g), Byte(c.b));
      SDL_SetTextureAlphaMod(entry->texture, Byte(c.a));
      SDL_RenderCopyF(renderer, entry->texture, nullptr, &at);
    }
  }

  // The tint of a graphic that shows a control's state.
  Color StateTint(const Graphic& graphic) const {
    GameObject& object = *graphic.gameObject();
    // Looks at selectables on the graphic's own object. The first enabled one that applies and has
    // a state to show decides, and not being interactable goes before pressed, pressed before
    // highlighted.
    for (auto& selectable : object.GetComponents<Selectable>()) {
      if (!selectable->enabled()) continue;
      Graphic* target = selectable->targetGraphic().get();
      // A selectable with a target tints that graphic alone. Without one it tints the object's
      // other graphics but leaves its texts as they are.
      if (target && target != &graphic) continue;
      if (!target && dynamic_cast<const Text*>(&graphic)) continue;
      if (!selectable->IsInteractable()) return kDisabled;
      if (pointer.pressTarget() == &object) return kPressed;
      if (!pointer.pressed() && pointer.hoverTarget() == &object) return kHighlighted;
    }
    // White leaves the graphic's colour unchanged when multiplied.
    return {1, 1, 1, 1};
  }

  void DrawImage(const Image& image, Camera* camera, const Color& c) {
    const RectTransform* rect = image.rectTransform();
    if (!rect) return;
    const Rect full = rect->rect();
    const Rect drawn = image.drawnRect();
    // Also keeps the divisions by the full size below from meeting zero.
    if (drawn.width <= 0 || drawn.height <= 0 || full.width <= 0 || full.height <= 0) return;
    const Rect screen = CanvasGeometry::ScreenRect(*rect, drawn, camera);
    const auto texture = image.mainTexture();
    if (!texture) return FillRect(screen, c);
    // A filled image shows the matching share of its sprite, not the sprite squeezed.
    const Rect uv = image.spriteUV();
    // Where the drawn part starts within the full rectangle, as a share. If the right half of a
    // 100 wide image is drawn, u0 is 0.5 and the width share 0.5, so the sprite's right half is
    // shown.
    const float u0 = (drawn.x - full.x) / full.width, v0 = (drawn.y - full.y) / full.height;
    DrawTexture(texture, {uv.x + uv.width * u0, uv.y + uv.height * v0, uv.width * drawn.width / full.width,
                          uv.height * drawn.height / full.height},
                screen, c);
  }

  void DrawRawImage(const RawImage& image, Camera* camera, const Color& c) {
    const RectTransform* rect = image.rectTransform();
    if (!rect) return;
    const Rect screen = CanvasGeometry::ScreenRect(*rect, rect->rect(), camera);
    // A texture of another kind, or none, is painted as a plain rectangle in the tint.
    if (auto texture = std::dynamic_pointer_cast<Texture2D>(image.texture())) {
      DrawTexture(texture, image.uvRect(), screen, c);
    } else {
      FillRect(screen, c);
    }
  }

  void DrawText(const Text& text, Camera* camera, const Color& c) {
    const RectTransform* rect = text.rectTransform();
    if (!rect || text.text().empty()) return;
    const Rect local = rect->rect();
    if (local.width <= 0 || local.height <= 0) return;
    const SDL_FRect box = ToWindow(CanvasGeometry::ScreenRect(*rect, local, camera));
    // The text is laid out in its own units, as its mesh is: half an em per column.
    const float em = static_cast<float>(text.fontSize());
    // A rectangle 200 wide with font size 20 holds 20 columns of 10. Wrapping in the text's own
    // units keeps the line breaks the same at different window sizes.
    const int columns = std::max(1, static_cast<int>(local.width / (em * 0.5f)));
    const auto lines = TextLayout::Wrap(text.text(), columns);
    const float pixelsPerUnit = box.h / local.height;
    const float linePixels = em * pixelsPerUnit;
    // Limits the size of the glyphs; the line spacing still follows linePixels.
    const int pixels = std::clamp(static_cast<int>(std::lround(linePixels)), 1, kLargestFontPixels);
    DrawLines(lines, box, linePixels, pixels, false, c, Text::Column(text.alignment()), Text::Row(text.alignment()));
  }

  // Paints a node before its children, so children lie on top and later siblings cover earlier
  // ones. The clip is passed by value, so a mask narrows it for this subtree and leaves the
  // siblings' clip alone.
  void DrawNode(Transform& node, const Canvas& canvas, Camera* camera, Rect clip) {
    if (!CanvasGeometry::InWalkOf(node, canvas)) return;
    GameObject& object = *node.gameObject();
    // The mask cuts the node's own graphics as well as what lies under it.
    if (auto mask = object.GetComponent<RectMask2D>(); mask && mask->enabled()) {
      clip = CanvasGeometry::Intersect(clip, CanvasGeometry::ScreenRect(node, mask->clipRect(), camera));
    }
    // Ends the whole subtree, which is sound because a child can narrow the clip but not widen it.
    if (clip.width <= 0 || clip.height <= 0 || !SetClip(clip)) return;
    for (auto& graphic : object.GetComponents<Graphic>()) {
      if (!graphic->enabled()) continue;
      const Color c = Multiply(graphic->color(), StateTint(*graphic));
      // Such an alpha is about half a step of 255 or less, too faint to be worth drawing.
      if (c.a <= 0.002f) continue;
      if (auto* image = dynamic_cast<Image*>(graphic.get())) {
        DrawImage(*image, camera, c);
      } else if (auto* raw = dynamic_cast<RawImage*>(graphic.get())) {
        DrawRawImage(*raw, camera, c);
      } else if (auto* text = dynamic_cast<Text*>(graphic.get())) {
        DrawText(*text, camera, c);
      }
    }
    // Each child sets the clip again for itself, since a sibling's subtree leaves its own behind.
    for (int i = 0; i < node.childCount(); ++i) DrawNode(*node.GetChild(i), canvas, camera, clip);
  }

  void DrawLabels() {
    // The clip of the last node drawn is still set and would cut the labels.
    SDL_RenderSetClipRect(renderer, nullptr);
    for (const auto& label : GUI::Labels()) {
      if (label.text.empty()) continue;
      const float sh = static_cast<float>(std::max(1, Screen::height()));
      // GUI positions count from the top-left corner.
      const SDL_FRect box = ToWindow({label.position.x, sh - label.position.y - label.position.height,
                                      label.position.width, label.position.height});
      const float em = static_cast<float>(label.style.fontSize > 0 ? label.style.fontSize : kLabelFontSize);
      const int columns = std::max(1, static_cast<int>(label.position.width / (em * 0.5f)));
      // Label sizes are in screen units, so the mapping's scale alone turns them into pixels.
      const float linePixels = em * scale;
      const int pixels = std::clamp(static_cast<int>(std::lround(linePixels)), 1, kLargestFontPixels);
      DrawLines(TextLayout::Wrap(label.text, columns), box, linePixels, pixels, label.style.bold, label.style.textColor, 0, 0);
    }
  }

  // Draws a complete frame without presenting it; Render and Capture both use it. The mapping
  // comes first because the drawing after it converts with it.
  void Compose() {
    ++composed;
    UpdateMapping();
    SDL_RenderSetClipRect(renderer, nullptr);
    // The black also fills the margins beside the screen.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    const float sw = static_cast<float>(std::max(1, Screen::width())), sh = static_cast<float>(std::max(1, Screen::height()));
    for (Canvas* canvas : Canvas::DrawOrder()) {
      canvas->UpdatePlacement();
      // Starts with the whole screen as clip, which keeps canvases out of the margins.
      DrawNode(*canvas->transform(), *canvas, CanvasGeometry::CameraOf(*canvas), {0, 0, sw, sh});
    }
    DrawLabels();
    SDL_RenderSetClipRect(renderer, nullptr);
    // Texts not drawn for a while go, so that a changing line (a download's figures) does not pile up.
    for (auto it = texts.begin(); it != texts.end();) {
      // A line last used in composition 10 survives 11 and 12 and goes at the end of 13.
      if (composed - it->second.usedInFrame > 2) {
        SDL_DestroyTexture(it->second.texture);
        it = texts.erase(it);
      } else {
        ++it;
      }
    }
    if (composed % 120 == 0) DropDeadTextures();
  }

  // Has to run after Compose, which sets the size used here, and before the frame is presented,
  // since SDL does not promise the back buffer's content after that.
  PngImage ReadPixels() {
    PngImage image;
    image.width = static_cast<std::uint32_t>(outputWidth);
    image.height = static_cast<std::uint32_t>(outputHeight);
    image.pixels.resize(image.width * image.height);
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, image.pixels.data(), outputWidth * 4) != 0) {
      throw std::runtime_error(SdlError("the frame cannot be read"));
    }
    return image;
  }

  // Catches its own failures and logs them, so a screenshot that cannot be written does not stop
  // the frame.
  void WriteScreenshot(const std::string& path) {
    try {
      const auto bytes = ReadPixels().Encode();
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      // Closing first flushes the buffer, so the check after it also catches a write that fails
      // late, as on a full disk.
      out.close();
      if (!out) throw std::runtime_error("it cannot be written");
      Console::Log("Screenshot of frame " + std::to_string(frames) + " written to " + path);
    } catch (const std::exception& error) {
      Console::LogError("Screenshot of frame " + std::to_string(frames) + " to " + path + " failed: " + error.what());
    }
  }

  // Undoes ToWindow for a point, with the mapping as last updated. The result is not clamped, so a
  // point in the margins lies outside the screen.
  Vector2 WindowToScreen(Vector2 window) const {
    // Mouse positions are in window points, which differ from pixels on a high-density display.
    int w = 1, h = 1;
    SDL_GetWindowSize(this->window, &w, &h);
    // In a window 640 points wide with 1280 pixels, x 100 becomes pixel 200.
    const float px = window.x * static_cast<float>(outputWidth) / static_cast<float>(std::max(1, w));
    const float py = window.y * static_cast<float>(outputHeight) / static_cast<float>(std::max(1, h));
    const float sh = static_cast<float>(std::max(1, Screen::height()));
    return {(px - offsetX) / scale, sh - (py - offsetY) / scale};
  }

  // Passes on the control keys listed here, including the repeats of a held key. Letters and
  // digits are left to the text input event, or they would arrive twice.
  void Key(const SDL_KeyboardEvent& event) {
    KeyCode code = KeyCode::None;
    switch (event.keysym.sym) {
      case SDLK_RETURN:
      case SDLK_KP_ENTER: code = KeyCode::Return; break;
      case SDLK_ESCAPE:
      case SDLK_AC_BACK: code = KeyCode::Escape; break;
      case SDLK_BACKSPACE: code = KeyCode::Backspace; break;
      case SDLK_TAB: code = KeyCode::Tab; break;
      case SDLK_UP: code = KeyCode::UpArrow; break;
      case SDLK_DOWN: code = KeyCode::DownArrow; break;
      case SDLK_LEFT: code = KeyCode::LeftArrow; break;
      case SDLK_RIGHT: code = KeyCode::RightArrow; break;
      case SDLK_F12:
        screenshotKey = true;
        return;
      default: return;
    }
    EventSystem::PressKey({code, 0});
  }

  // Runs at the end of each input step. It gives the automatic answer if one is set and accepted,
  // and otherwise logs once that the prompt is waiting.
  void AnswerPrompt() {
    const EventSystem::Prompt prompt = EventSystem::OpenPrompt();
    if (!prompt) {
      reportedPrompt = 0;
      return;
    }
    const auto answer = EventSystem::autoAnswer();
    const std::string message = prompt.Message();
    if (answer && EventSystem::AnswerPrompt()) {
      Console::Log("Prompt \"" + message + "\" answered: " + (*answer == PromptAnswer::Ok ? "ok" : "cancel"));
      return;
    }
    const Button* button = prompt.submit ? prompt.submit : prompt.cancel;
    // The same prompt is found again on each step; its button's id keeps the message from
    // repeating.
    if (button->GetInstanceID() == reportedPrompt) return;
    reportedPrompt = button->GetInstanceID();
    Console::Log("The prompt \"" + message + "\" waits for a click or a key");
  }
};

WindowRenderer::WindowRenderer(Player& player) : WindowRenderer(player, Options{}) {}

WindowRenderer::WindowRenderer(Player& player, Options options) : _impl(std::make_unique<Impl>()) {
  _impl->player = &player;
  _impl->options = std::move(options);
  // Comes before the hooks are added, so that a failure to open leaves no hook in the player
  // pointing at a dead object.
  _impl->Open();
  _impl->renderHook = player.AddRenderHook([this] { Render(); });
  _impl->inputStep = player.AddFrameStepper([this] { PollInput(); });
}

WindowRenderer::~WindowRenderer() {
  // The hooks capture `this` and must go before the object does. A player that is no longer the
  // current one may be gone already, so it is not touched.
  if (Player::Current() == _impl->player) {
    _impl->player->RemoveRenderHook(_impl->renderHook);
    _impl->player->RemoveFrameStepper(_impl->inputStep);
  }
}

bool WindowRenderer::ScreenshotAt(long frame, std::string path, std::string* error) {
  // After 5 frames the earliest number accepted is 6. `error` may be null.
  if (frame <= _impl->frames) {
    if (error) *error = "frame " + std::to_string(frame) + " has been drawn already";
    return false;
  }
  _impl->screenshots.emplace(frame, std::move(path));
  return true;
}

void WindowRenderer::Render() {
  _impl->Compose();
  // Counted before the screenshots, so the first frame is number 1 and a request for it is met
  // here.
  ++_impl->frames;
  for (auto [it, end] = _impl->screenshots.equal_range(_impl->frames); it != end; ++it) _impl->WriteScreenshot(it->second);
  _impl->screenshots.erase(_impl->frames);
  if (_impl->screenshotKey) {
    // Cleared before writing, so a failed screenshot is not tried again on the next frame.
    _impl->screenshotKey = false;
    const std::filesystem::path folder = std::filesystem::path(Application::persistentDataPath()) / kScreenshotFolder;
    std::error_code ignored;
    // An error here is ignored because writing the file then fails and is logged.
    std::filesystem::create_directories(folder, ignored);
    _impl->WriteScreenshot((folder / ("frame-" + std::to_string(_impl->frames) + ".png")).string());
  }
  // Comes last, because the screenshots read the frame before it is handed to the window.
  SDL_RenderPresent(_impl->renderer);
}

// Empties SDL's queue on each step, then looks after an open prompt.
void WindowRenderer::PollInput() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        Application::Quit();
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) Application::Quit();
        // The button may be released while another window has the focus, so the press is cancelled
        // instead of waiting for that event.
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) _impl->pointer.Cancel();
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT) {
          // The window or the game's screen may have changed size since the last frame was
          // composed.
          _impl->UpdateMapping();
          _impl->pointer.Down(_impl->WindowToScreen({static_cast<float>(event.button.x), static_cast<float>(event.button.y)}));
        }
        break;
      case SDL_MOUSEMOTION:
        _impl->UpdateMapping();
        _impl->pointer.Move(_impl->WindowToScreen({static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)}));
        break;
      case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT) {
          _impl->UpdateMapping();
          _impl->pointer.Up(_impl->WindowToScreen({static_cast<float>(event.button.x), static_cast<float>(event.button.y)}));
        }
        break;
      case SDL_KEYDOWN:
        _impl->Key(event.key);
        break;
      case SDL_TEXTINPUT:
        // One event can carry several characters, and each becomes a key press of its own.
        for (const auto& glyph : TextLayout::Decode(event.text.text)) {
          EventSystem::PressKey({KeyCode::Character, glyph.codePoint});
        }
        break;
      default:
        break;
    }
  }
  _impl->AnswerPrompt();
}

long WindowRenderer::framesDrawn() const { return _impl->frames; }

// Composes the frame anew from the present state, without presenting it or counting it, so the
// numbers of requested screenshots do not shift.
PngImage WindowRenderer::Capture() const {
  _impl->Compose();
  return _impl->ReadPixels();
}

int WindowRenderer::width() const {
  _impl->UpdateMapping();
  return _impl->outputWidth;
}

int WindowRenderer::height() const {
  _impl->UpdateMapping();
  return _impl->outputHeight;
}

Vector2 WindowRenderer::ScreenToWindow(Vector2 screen) const {
  _impl->UpdateMapping();
  // A rectangle without size goes through the same flip as the drawing, so points and graphics
  // agree.
  const SDL_FRect r = _impl->ToWindow({screen.x, screen.y, 0, 0});
  return {r.x, r.y};
}

Vector2 WindowRenderer::WindowToScreen(Vector2 window) const {
  _impl->UpdateMapping();
  return _impl->WindowToScreen(window);
}

bool WindowRenderer::software() const { return _impl->software; }

PointerInput& WindowRenderer::pointer() { return _impl->pointer; }

namespace {

// Uses the default options; an exception from opening the window reaches the caller.
std::unique_ptr<Renderer> OpenWindow(Player& player) { return std::make_unique<WindowRenderer>(player); }

// Loading this library, by the program's loader or by the backend on a window's first request, is what
// gives the framework its window and its sound.
struct Registration {
  Registration() { WindowLibrary::Register(&OpenWindow, SdlAudioDevice::Instance()); }
};
[[maybe_unused]] const Registration registration;

}  // namespace

}  // namespace Host
