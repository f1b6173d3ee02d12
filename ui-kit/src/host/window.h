// A desktop window for the kit host: GLFW for the window, pointer, keys,
// text, wheel and clipboard, OpenGL 3 for drawing the host's frame.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/src/error.h"
#include "ui-kit/src/host/damage.h"
#include "ui-kit/src/host/host.h"

struct GLFWwindow;
struct ImDrawData;
struct ImDrawList;
struct GLFWcursor;

namespace palvoro::ui_kit {

struct SharedPixels;
class ServerPixels;

class Window {
 public:
  // Opens a window of `size` points; an error when there is no display or
  // no OpenGL 3 context can be made. The host's clipboard becomes the
  // system's. Whether a recording or a still shows the window is the
  // recorder's choice (the person's settings), made while it records.
  static Result<std::unique_ptr<Window>> open(Host& host, const std::string& title, Vec2 size);
  // Starts the window system once for the program (`open` does it too);
  // false when it cannot start. Call it before any other window call.
  static bool start_window_system();
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  bool should_close() const;
  // The display said the window no longer exists (another program destroyed
  // it): nothing is shown any more, and the program should end.
  bool gone() const;
  // Called once, on the thread that found it, when the connection to the
  // display is lost, right before the program ends: the last chance to keep
  // the person's work.
  static void on_connection_lost(std::function<void()> hook);
  // Waits for events up to `timeout` seconds (0: just polls) and returns the
  // next frame's input.
  FrameInput poll(double timeout = 0);
  // Files are being dragged over the window, as of the last `poll` (the
  // drop itself comes in the frame input's dropped files).
  bool files_hovering() const { return files_hovering_; }
  // Ends a wait in `poll` from any thread (a job that finished) and marks
  // that a frame is wanted.
  static void wake();
  // Whether `wake` was called since the last time this was asked; clears
  // the mark. A loop whose wait other wake-ups end as well (ones that want
  // no frame) tells by this that a job asked for one.
  static bool take_wake();
  // As `wake`, for a result whose time has come (a playing frame drawn
  // late): the frame it asks for is drawn at once, not gathered with other
  // wake-ups into the display's next refresh.
  static void wake_at_once();
  // Whether `wake_at_once` was called since the last time this was asked;
  // clears the mark.
  static bool take_wake_at_once();
  // Draws the host's last frame over `clear` and shows it. Where the back
  // buffer outlives the swap, only what changed since the frame before is
  // drawn again, a frame that changed nothing is not shown again, and a
  // window drawn on the processor puts only the changed areas on the display.
  void present(Color clear);
  // The display's time between two pictures, in seconds (a 60 Hz display's
  // when the display does not say): animations draw no faster.
  double refresh_interval() const;
  // Counts the window system's notices that the window moved, was resized,
  // maximised, restored or minimised: what is read from the window's place
  // stays true while this stays the same.
  std::uint64_t placement_changes() const { return placement_changes_; }
  // The window's size in points as the window system last told it.
  std::pair<int, int> size() const { return size_; }
  // The client area's place and size, as the window system told them, and
  // how many placements had been told with it.
  struct Placement {
    int x = 0, y = 0, width = 0, height = 0;
    std::uint64_t number = 0;
  };
  std::uint64_t placements_told() const { return placed_.number; }
  // The newest placement told after the `after`th of another size than
  // width × height: where the window was before it took that size, even
  // when both notices came between two frames (none when none was told).
  std::optional<Placement> placement_before(int width, int height, std::uint64_t after) const;
  // Frames shown by putting only their changed areas on the window, instead
  // of a swap of the whole window (see `present`).
  std::uint64_t area_puts() const { return puts_; }
  // Uploads of the font texture: whole (its first, and after its glyphs
  // were laid out anew, when everything is drawn again) and of the glyphs
  // met since alone (what was drawn before stays as it was).
  std::uint64_t font_whole_uploads() const { return font_whole_uploads_; }
  std::uint64_t font_part_uploads() const { return font_part_uploads_; }
  // Frames that put a picture on the display from its own pixels (see
  // `set_gl_picture`) instead of drawing it and reading it back.
  std::uint64_t picture_puts() const { return picture_puts_; }
  // Keeps the pixels of the next presented frame for `read_pixels`.
  void capture_next_frame() { capture_ = true; }
  // The captured frame's pixels as top-down RGBA rows (empty when none).
  std::vector<std::uint8_t> read_pixels(int& width, int& height) const;
  GLFWwindow* handle() const { return window_; }
  // Maps the window, or brings it back where it was minimised, and returns
  // at once; its first frame is drawn when the window system exposes it. The
  // window system's own calls to show and to restore a window wait for a
  // notice that it became visible, which a window manager need not send for
  // a window it brings back (the wait then never ends while other events
  // keep coming).
  void show_without_waiting();
  // The frame the window manager draws around the window, as it last said
  // (0 where it said nothing). Read without waiting: the window system's
  // own query asks the manager and waits for an answer that a manager does
  // not give for a window being minimised.
  struct FrameExtents {
    int left = 0, top = 0, right = 0, bottom = 0;
  };
  FrameExtents frame_extents() const;
  // Called, besides the window's own redraw of them, when parts of the
  // window were uncovered.
  void on_refresh(void (*hook)(GLFWwindow*)) { refresh_next_ = hook; }
  // The EGL display and context of the window's OpenGL context (an
  // EGLDisplay and an EGLContext), for devices that draw textures the window
  // paints; both null when the context is not an EGL one.
  std::pair<void*, void*> egl_share_group() const;
  // Whether the window's OpenGL draws on the processor (llvmpipe, softpipe).
  bool draws_on_processor() const { return draws_on_processor_; }

 private:
  Window(Host& host, GLFWwindow* w) : host_(&host), window_(w) {}
  bool files_hovering_ = false;
  // Brings the textures of the host's pictures up to date.
  void upload_pictures();
  // Shows the pointer shape the frame asked for.
  void apply_cursor(CursorShape shape);
  struct PictureTexture {
    unsigned texture = 0;
    int width = 0, height = 0;
    std::uint64_t generation = 0;
    // The generation the frame drawn last showed (what the back buffer holds).
    std::uint64_t drawn_generation = 0;
    bool borrowed = false;  // another context's texture, not ours to delete
    // The texels are older than `generation`: the picture went to the
    // display from its own pixels, and nothing has sampled it since.
    bool texels_behind = false;
  };
  // Uploads the pixels of a picture whose texture was left behind them.
  void catch_up_texture(Id id, PictureTexture& t);
  Host* host_;
  GLFWwindow* window_ = nullptr;
  unsigned font_texture_ = 0;
  std::unordered_map<Id, PictureTexture> picture_textures_;
  // The font page as last uploaded.
  std::uint64_t uploaded_generation_ = 0;
  int uploaded_width_ = 0, uploaded_height_ = 0;
  bool font_uploaded_ = false;
  std::uint64_t font_whole_uploads_ = 0, font_part_uploads_ = 0;
  FrameInput pending_;
  bool key_taken_ = false;  // the last key went to assistive technology
  double last_press_ = -1.0;
  // A quick click can press and release between two polls; the release is
  // then held back one frame so the frame still sees the button down. Each
  // button has its own (a right click opens a menu only if it is seen).
  struct ButtonLatch {
    bool pressed_since_poll = false;
    bool release_held = false;
    void press(bool& down) {
      down = true;
      pressed_since_poll = true;
    }
    void release(bool& down) {
      if (pressed_since_poll) release_held = true;
      else down = false;
    }
    // Before a poll: lets go of a release held back for the frame before;
    // true when it did.
    bool let_go(bool& down) {
      if (!release_held || pressed_since_poll) return false;
      release_held = false;
      down = false;
      return true;
    }
  };
  ButtonLatch primary_, secondary_, middle_;
  // A command that paints every pixel of `pixels` (whole pixels) opaquely,
  // an opaque picture over a rectangle: what was drawn there before it,
  // `command` of the list `list`, does not show.
  struct Cover {
    int list = 0, command = 0;
    Rect pixels;
  };
  // Draws the frame, only within `area` (whole pixels) when one is given,
  // and then from the command `from` on, without clearing first.
  void draw_frame(ImDrawData& data, const Rect* area, int fb_height, const Cover* from = nullptr);
  // Draws the frame within `area`; where a cover hides much of it, what lies
  // beneath the cover is not drawn there.
  void draw_area(ImDrawData& data, const Rect& area, int fb_height, const std::vector<Cover>& covers);
  // A picture whose pixels came with it, painted texel for pixel over
  // `pixels` (whole pixels) by command `command` of list `list`.
  struct DirectPicture {
    Rect pixels;
    std::shared_ptr<const ServerPixels> server_pixels;
    SharedPixels* segment = nullptr;
    int list = 0, command = 0;
  };
  // Of such a picture, the part `pixels` of the window, at (src_x, src_y) in it.
  struct PicturePart {
    Rect pixels;
    SharedPixels* segment = nullptr;
    std::shared_ptr<const ServerPixels> server_pixels;
    int src_x = 0, src_y = 0;
  };
  // `areas` without the pictures' parts, which go to `parts`.
  static std::vector<Rect> split_off_pictures(const std::vector<Rect>& areas, const std::vector<DirectPicture>& direct,
                                              std::vector<PicturePart>& parts);
  // The pictures' pixels attached to the X server (none when it cannot).
  SharedPixels* attached_segment(const std::shared_ptr<const ServerPixels>& pixels);
  void let_go_of_pictures_pixels();
  // Puts the back buffer's `areas` and the pictures' parts on the X window;
  // false when it cannot (the frame is then swapped whole).
  bool put_areas(const std::vector<Rect>& areas, const std::vector<PicturePart>& pictures, int fb_height);
  // The steps of `present`, in their order.
  void run_window_commands();
  void show_background(Color clear);
  // Uploads what changed of the font page; true when all of it was (everything
  // is drawn again then).
  bool upload_font_atlas();
  // Notes the size the frame is drawn at; true when it is to be drawn whole.
  bool note_frame_size(Color clear);
  std::vector<Rect> changed_areas(const std::vector<const ImDrawList*>& lists, const Rect& whole, bool redraw_all);
  void set_up_gl_state(Color clear, int fw, int fh);
  struct FrameDraw;
  void gather_draw_data(const std::vector<const ImDrawList*>& lists, FrameDraw& frame);
  // Which covers and pictures put from their own pixels the frame keeps; the
  // textures the others sample are brought up to date.
  void settle_pictures(FrameDraw& frame, bool all, int fh);
  void capture_back_buffer(int fw, int fh);
  void send_frame(FrameDraw& frame, const std::vector<Rect>& areas, const std::vector<PicturePart>& picture_parts,
                  bool all, int fh);
  void* put_visual_ = nullptr;  // the X visual pixels are put in, when they can be
  bool draws_on_processor_ = false;
  std::optional<Color> background_;  // the X window's own background, once set
  std::vector<std::uint8_t> put_pixels_;  // where no memory is shared with the server
  SharedPixels* shared_pixels_ = nullptr;  // once a frame put areas, while the server shares memory
  bool shares_pixels_ = true;              // until sharing memory with the server failed
  bool reads_top_first_ = false;           // pixels are read back top row first
  bool takes_server_pixels_ = false;       // puts pictures from their own pixels
  bool skips_srgb_decode_ = false;         // a texture's sRGB texels can be sampled as stored
  // The pictures' pixels attached to the server, while their owners keep them.
  struct AttachedPixels {
    std::weak_ptr<const ServerPixels> pixels;
    const ServerPixels* at = nullptr;
    int segment_id = -1;
    SharedPixels* segment = nullptr;
  };
  std::vector<AttachedPixels> attached_pixels_;
  // Pictures' pixels put in the last frame, until the server has read them.
  std::vector<std::shared_ptr<const ServerPixels>> held_pixels_;
  // Parts of the back buffer are older than the window (pictures put from
  // their own pixels): it is drawn whole before it is shown or read whole.
  bool back_buffer_stale_ = false;
  std::uint64_t picture_puts_ = 0;
  // Where each vertex of the list being cut for an area went in its part,
  // valid where its pass number is the current one.
  std::vector<unsigned short> copied_at_;
  std::vector<std::uint32_t> copied_in_;
  std::uint32_t copy_pass_ = 0;
  std::uint64_t puts_ = 0;
  bool exposed_ = false;  // parts of the window were uncovered since the last frame
  bool hovered_ = false, maximised_ = false;  // as the window system last told
  std::uint64_t placement_changes_ = 0;
  Placement placed_;                   // as last told
  std::vector<Placement> placements_;  // the last few told, oldest first
  void note_placement();
  // The display's rate, asked again at most once a second (each ask waits
  // for the display's answer).
  mutable double refresh_interval_ = 0;
  mutable std::chrono::steady_clock::time_point refresh_read_{};
  std::pair<int, int> size_{0, 0}, framebuffer_{0, 0};  // in points, in pixels
  void (*refresh_next_)(GLFWwindow*) = nullptr;
  FrameDamage damage_;
  bool keeps_back_buffer_ = false;  // what was drawn survives the swap
  int drawn_width_ = 0, drawn_height_ = 0;
  int whole_frames_after_resize_ = 0;  // frames still drawn whole after a resize
  Color drawn_clear_{};
  bool capture_ = false;
  std::vector<std::uint8_t> captured_;
  int captured_w_ = 0, captured_h_ = 0;
  bool dark_ = true;
  std::array<GLFWcursor*, 10> cursors_{};
  CursorShape cursor_shown_ = CursorShape::Arrow;
  friend struct WindowCallbacks;
};

}  // namespace palvoro::ui_kit
