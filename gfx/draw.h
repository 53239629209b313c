// Drawing operations: points, styled lines, boxes, ellipses and arcs, polygons, flood fills,
// image blocks, the viewport and world window setters, and clearing the viewport.
#pragma once

#include <cstdint>

#include "gfx/state.h"

// --- Flags of the drawing operations, combined with |. ---

/// Bits 0..2 of the flags: the kind passed to update_last_point (0 absolute coordinates).
constexpr uint32_t DRAW_KIND_MASK = 0x7;
/// Kind bit: the second point is relative to the first.
constexpr uint32_t DRAW_SECOND_RELATIVE = 0x1;
/// Kind bit: the (first) point is relative to the last graphics point.
constexpr uint32_t DRAW_RELATIVE = 0x2;

/// Raster operation field (bits 4..6): the pixel becomes the colour (or source pixel).
constexpr uint32_t DRAW_COPY = 0x00;
/// Raster operation: the pixel becomes the inverted colour (or source pixel), within the mode's
/// colour mask.
constexpr uint32_t DRAW_INVERT = 0x10;
/// Raster operation: the pixel is ANDed with the colour (or source pixel).
constexpr uint32_t DRAW_AND = 0x20;
/// Raster operation: the pixel is ORed with the colour (or source pixel).
constexpr uint32_t DRAW_OR = 0x30;
/// Raster operation: the pixel is XORed with the colour (or source pixel); drawing twice
/// restores the target.
constexpr uint32_t DRAW_XOR = 0x40;
/// Raster operation of put_image only: copies every source pixel except those equal to the key.
constexpr uint32_t DRAW_TRANSPARENT = 0x50;
/// The raster operation field.
constexpr uint32_t DRAW_OP_MASK = 0x70;

/// Draw in the current foreground colour; the colour argument is not used.
constexpr uint32_t DRAW_FOREGROUND = 0x100;
/// Draw in the current background colour; the colour argument is not used.
constexpr uint32_t DRAW_BACKGROUND = 0x200;
/// Boxes and ellipses: filled instead of outlined.
constexpr uint32_t DRAW_FILL = 0x400;
/// Arcs: a line from the centre to the start of the arc.
constexpr uint32_t DRAW_PIE_START = 0x800;
/// Arcs: a line from the centre to the end of the arc.
constexpr uint32_t DRAW_PIE_END = 0x1000;
/// Arcs: both radius lines, a pie slice.
constexpr uint32_t DRAW_PIE = DRAW_PIE_START | DRAW_PIE_END;
/// Flood fill: fill the region of the seed pixel's own colour; the border colour is not used.
constexpr uint32_t FILL_OWN_COLOR = 0x2000;

/// Line style of a solid line: every pixel drawn.
constexpr uint16_t LINE_SOLID = 0xFFFF;
/// Aspect argument that asks for the default aspect (screen_aspect).
constexpr float ASPECT_DEFAULT = 0.0f;
/// Pixel coordinates (after the world window and the viewport) must lie within
/// -DRAW_COORD_MAX .. DRAW_COORD_MAX; a point farther out is refused with error 1.
constexpr int32_t DRAW_COORD_MAX = (1 << 30) - 1;

/// set_viewport: coordinates of later drawing are screen coordinates (STATE_VIEW_ABSOLUTE), not
/// offsets from the viewport's corner; clipping is to the viewport all the same.
constexpr uint32_t VIEW_ABSOLUTE = 0x1;
/// set_viewport: fill the new viewport with the fill colour.
constexpr uint32_t VIEW_FILL = 0x2;
/// set_viewport: draw a border in the border colour around the new viewport (where the screen
/// has room for it).
constexpr uint32_t VIEW_BORDER = 0x4;

/// set_world_window: y grows downward (STATE_WORLD_Y_DOWN); without it y grows upward.
constexpr uint32_t WINDOW_Y_DOWN = 0x1;

// --- Operations. Every drawing operation takes its target as read_pixel does: an ImageBuffer,
// or null for the screen's work page. Coordinates are floats mapped by world_to_pixel (world
// window and viewport); drawing is clipped to the viewport; colours are pixel values of the
// current mode (color_to_pixel converts 0x00RRGGBB), masked with the mode's colour mask. On the
// screen each operation locks through the access bracket and marks the rows it changed dirty
// while the work page is the visible page. Each returns the error number it stores with
// set_error_number: 0 done (also when everything fell outside the viewport), 1 illegal call (no
// mode, a bad argument, a coordinate that is not a number, infinite or beyond DRAW_COORD_MAX),
// 4 out of memory (the image cannot be made the target; a flood fill's work area). A failing
// call draws nothing and leaves the last point as it was. ---

/// The aspect (height over width of a circle, in pixels) that makes circles look round on a 4:3
/// display: 4 x height / (3 x width) of the screen; 1 in square-pixel modes, 0.833 at 320 x 200.
/// @return the aspect, or 0 when no mode is set.
float screen_aspect();

/// Bytes an ImageBuffer of width x height pixels of the current mode takes: the header and the
/// pixels.
/// @param width pixels, 0..4095
/// @param height pixels, 0..32767
/// @return the byte count, or 0 when no mode is set or a size is out of range.
int32_t image_buffer_bytes(int32_t width, int32_t height);

/// Draws one pixel. The last point becomes the point.
/// @param image target: an ImageBuffer, or null for the screen
/// @param x point, x
/// @param y point, y
/// @param color pixel value (unused with DRAW_FOREGROUND or DRAW_BACKGROUND)
/// @param flags DRAW_RELATIVE, a raster operation other than DRAW_TRANSPARENT, DRAW_FOREGROUND,
///        DRAW_BACKGROUND
/// @return 0, 1 or 4 (see above).
int32_t draw_point(ImageBuffer* image, float x, float y, uint32_t color, uint32_t flags);

/// Draws a line from (x1, y1) to (x2, y2), both ends included: max(|dx|, |dy|) + 1 pixels,
/// 8-connected, the same pixels whichever end it starts from. Pixel k of the line (counted from
/// the first point) is drawn when the next bit of the style is set, bit 15 first; the style's
/// bit position carries on from one line to the next, and a line that starts on the pixel where
/// the previous line ended gives that pixel the same bit again, so a dashed polyline keeps its
/// rhythm. The last point becomes the second point.
/// @param image target: an ImageBuffer, or null for the screen
/// @param x1 first point, x
/// @param y1 first point, y
/// @param x2 second point, x
/// @param y2 second point, y
/// @param color pixel value (unused with DRAW_FOREGROUND or DRAW_BACKGROUND)
/// @param flags a relative kind (DRAW_RELATIVE, DRAW_SECOND_RELATIVE), a raster operation other
///        than DRAW_TRANSPARENT, DRAW_FOREGROUND, DRAW_BACKGROUND
/// @param style 16-bit pattern, LINE_SOLID for a solid line
/// @return 0, 1 or 4.
int32_t draw_line(ImageBuffer* image, float x1, float y1, float x2, float y2, uint32_t color, uint32_t flags,
                  uint16_t style);

/// Draws a line from the last point to (x, y), as draw_line does; with DRAW_RELATIVE (x, y) is
/// relative to the last point. The last point becomes the end of the line.
/// @param image target: an ImageBuffer, or null for the screen
/// @param x end point, x
/// @param y end point, y
/// @param color pixel value (unused with DRAW_FOREGROUND or DRAW_BACKGROUND)
/// @param flags DRAW_RELATIVE, a raster operation other than DRAW_TRANSPARENT, DRAW_FOREGROUND,
///        DRAW_BACKGROUND
/// @param style 16-bit pattern, LINE_SOLID for a solid line
/// @return 0, 1 or 4.
int32_t draw_line_to(ImageBuffer* image, float x, float y, uint32_t color, uint32_t flags, uint16_t style);

/// Draws the box with corners (x1, y1) and (x2, y2), both included, in any order. The outline
/// draws each pixel once, clockwise from the top left corner, with the line style carrying on
/// along it; DRAW_FILL fills the box instead (the style is not used). The last point becomes the
/// second corner.
/// @param image target: an ImageBuffer, or null for the screen
/// @param x1 first corner, x
/// @param y1 first corner, y
/// @param x2 second corner, x
/// @param y2 second corner, y
/// @param color pixel value (unused with DRAW_FOREGROUND or DRAW_BACKGROUND)
/// @param flags a relative kind, a raster operation other than DRAW_TRANSPARENT,
///        DRAW_FOREGROUND, DRAW_BACKGROUND, DRAW_FILL
/// @param style 16-bit pattern of the outline
/// @return 0, 1 or 4.
int32_t draw_box(ImageBuffer* image, float x1, float y1, float x2, float y2, uint32_t color, uint32_t flags,
                 uint16_t style);

/// Draws a circle or an ellipse around (x, y). The radius is measured along x in world units and
/// rounded to whole pixels; it is the radius of the longer axis: with an aspect below 1 the
/// vertical radius is radius x aspect, above 1 the horizontal radius is radius / aspect. The
/// outline is the set of pixels of the filled ellipse that have a 4-neighbour outside it: four-
/// fold symmetric, 8-connected, each pixel drawn once. DRAW_FILL fills the ellipse. The last
/// point becomes the centre.
/// @param image target: an ImageBuffer, or null for the screen
/// @param x centre, x
/// @param y centre, y
/// @param radius 0 or more (0 draws the centre pixel)
/// @param aspect vertical over horizontal radius in pixels; ASPECT_DEFAULT for screen_aspect
/// @param color pixel value (unused with DRAW_FOREGROUND or DRAW_BACKGROUND)
/// @param flags DRAW_RELATIVE, a raster operation other than DRAW_TRANSPARENT, DRAW_FOREGROUND,
///        DRAW_BACKGROUND, DRAW_FILL
/// @return 0, 1 (also for a negative radius or aspect, or a radius of DRAW_COORD_MAX pixels or
///         more) or 4.
int32_t draw_ellipse(ImageBuffer* image, float x, float y, float radius, float aspect, uint32_t color, uint32_t flags);

/// Draws the part of an ellipse's outline from the start angle counterclockwise to the end
/// angle (radians, 0 pointing right, y upward on the screen; angles of the circle before the
/// aspect squeezes it), optionally with lines from the centre to its ends (a pie slice). Every
/// pixel is drawn once. An arc of 2 pi or more is the whole outline. The last point becomes the
/// centre.
/// @param image target: an ImageBuffer, or null for the screen
/// @param x centre, x
/// @param y centre, y
/// @param radius as draw_ellipse
/// @param aspect as draw_ellipse
/// @param start start angle, radians
/// @param end end angle, radians
/// @param color pixel value (unused with DRAW_FOREGROUND or DRAW_BACKGROUND)
/// @param flags DRAW_RELATIVE, a raster operation other than DRAW_TRANSPARENT, DRAW_FOREGROUND,
///        DRAW_BACKGROUND, DRAW_PIE_START, DRAW_PIE_END
/// @return 0, 1 or 4.
int32_t draw_arc(ImageBuffer* image, float x, float y, float radius, float aspect, float start, float end,
                 uint32_t color, uint32_t flags);

/// Draws the closed polygon through count points, (points[2i], points[2i + 1]). The outline
/// runs through the points in order and back to the first with the line style carrying on, and
/// draws each corner once. DRAW_FILL fills it instead: the pixels whose centres lie inside by the
/// even-odd rule, together with the pixels of its outline. With DRAW_RELATIVE every point is an
/// offset from the last point. The last point becomes the first point.
/// @param image target: an ImageBuffer, or null for the screen
/// @param points 2 x count floats
/// @param count number of points, 1 or more
/// @param color pixel value (unused with DRAW_FOREGROUND or DRAW_BACKGROUND)
/// @param flags DRAW_RELATIVE, a raster operation other than DRAW_TRANSPARENT, DRAW_FOREGROUND,
///        DRAW_BACKGROUND, DRAW_FILL
/// @param style 16-bit pattern of the outline
/// @return 0, 1 (also for null points or a count below 1) or 4.
int32_t draw_polygon(ImageBuffer* image, const float* points, int32_t count, uint32_t color, uint32_t flags,
                     uint16_t style);

/// Fills the 4-connected region around a point: the pixels reachable from it without crossing
/// a pixel of the border colour, or with FILL_OWN_COLOR the pixels of the seed pixel's own
/// colour. The region ends at the viewport. It is filled with the colour, or with a tile: an
/// ImageBuffer in the mode's pixel format repeated from the target's pixel (0, 0). Every pixel of
/// the region is filled once and no other pixel; the work area lives on the heap, so any target
/// size is safe. A seed outside the viewport, or on the border colour, fills nothing. The last
/// point becomes the seed.
/// @param image target: an ImageBuffer, or null for the screen
/// @param x seed, x
/// @param y seed, y
/// @param color pixel value of the fill (unused with a tile, DRAW_FOREGROUND or
///        DRAW_BACKGROUND)
/// @param border pixel value that bounds the region (unused with FILL_OWN_COLOR)
/// @param tile null, or a pattern of 1 x 1 to 4095 x 32767 pixels
/// @param flags DRAW_RELATIVE, a raster operation other than DRAW_TRANSPARENT, DRAW_FOREGROUND,
///        DRAW_BACKGROUND, FILL_OWN_COLOR
/// @return 0, 1 (also for a tile with no pixels) or 4 (also when the work area cannot grow:
///         then part of the region may be filled).
int32_t flood_fill(ImageBuffer* image, float x, float y, uint32_t color, uint32_t border, const ImageBuffer* tile,
                   uint32_t flags);

/// Copies the rectangle with corners (x1, y1) and (x2, y2), both included, in any order, of the
/// target into block: the header (width x 8, height) and the rows. The rectangle must lie inside
/// the viewport. The last point becomes the second corner.
/// @param image target to read: an ImageBuffer, or null for the screen
/// @param x1 first corner, x
/// @param y1 first corner, y
/// @param x2 second corner, x
/// @param y2 second corner, y
/// @param block receives the image; must not overlap the target image
/// @param capacity bytes block can hold
/// @param flags a relative kind
/// @return 0; 1 for no mode, a null block, a rectangle that leaves the viewport or is wider than
///         4095 pixels, a block that overlaps the target, or a capacity below
///         image_buffer_bytes of the rectangle (then nothing is written); 4.
int32_t get_image(ImageBuffer* image, float x1, float y1, float x2, float y2, ImageBuffer* block, int32_t capacity,
                  uint32_t flags);

/// Puts block onto the target with its top left pixel at (x, y), clipped to the viewport, with
/// a raster operation: DRAW_COPY, DRAW_INVERT, DRAW_AND, DRAW_OR, DRAW_XOR, or DRAW_TRANSPARENT,
/// which skips the source pixels equal to key. The last point becomes (x, y).
/// @param image target: an ImageBuffer, or null for the screen
/// @param x top left, x
/// @param y top left, y
/// @param block image in the mode's pixel format; an empty one draws nothing
/// @param key transparent pixel value (DRAW_TRANSPARENT only)
/// @param flags DRAW_RELATIVE and a raster operation
/// @return 0; 1 for no mode, a null block, a block whose header holds a negative size or which
///         overlaps the target image; 4.
int32_t put_image(ImageBuffer* image, float x, float y, const ImageBuffer* block, uint32_t key, uint32_t flags);

/// Sets the screen's viewport to the rectangle with corners (x1, y1) and (x2, y2), both included,
/// in any order, in screen pixels; drawing on the screen is clipped to it and, without
/// VIEW_ABSOLUTE, its coordinates count from its top left corner. Optionally fills it and draws a
/// border around it. A world window set before is fitted to the new viewport. The screen becomes
/// the drawing target.
/// @param x1 first corner, x
/// @param y1 first corner, y
/// @param x2 second corner, x
/// @param y2 second corner, y
/// @param fill_color pixel value of the fill (VIEW_FILL)
/// @param border_color pixel value of the border (VIEW_BORDER)
/// @param flags VIEW_ABSOLUTE, VIEW_FILL, VIEW_BORDER
/// @return 0; 1 for no mode or a rectangle that leaves the screen (then nothing changes).
int32_t set_viewport(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t fill_color, uint32_t border_color,
                     uint32_t flags);

/// Makes the viewport the whole screen again, with coordinates relative to it.
/// @return 0, or 1 when no mode is set.
int32_t reset_viewport();

/// Sets the world window: x1 .. x2 spans the screen's viewport from its left to its right pixel,
/// y1 .. y2 from its bottom to its top pixel (with WINDOW_Y_DOWN from its top to its bottom);
/// bounds in any order. world_to_pixel, map_coordinate and query_last_point then work in these
/// coordinates; on an image target the window spans the image in proportion. The screen becomes
/// the drawing target.
/// @param x1 one x bound
/// @param y1 one y bound
/// @param x2 the other x bound
/// @param y2 the other y bound
/// @param flags WINDOW_Y_DOWN
/// @return 0; 1 for no mode, equal bounds, or bounds that are not finite numbers (then nothing
///         changes).
int32_t set_world_window(float x1, float y1, float x2, float y2, uint32_t flags);

/// Turns the world window off: coordinates are pixels again.
/// @return 0, or 1 when no mode is set.
int32_t reset_world_window();

/// Fills the target's viewport (an image: all of it) with the background colour. The last point
/// and the text cursor stay.
/// @param image target: an ImageBuffer, or null for the screen
/// @return 0, 1 or 4.
int32_t clear_view(ImageBuffer* image);

/// Chooses the per-depth drawing routines for the current mode and forgets the line style's
/// position and the world window's bounds; called by select_primitives at every mode set.
void select_draw_routines();
