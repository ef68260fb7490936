/*
 * Moves the treemap's view over a canvas whose size is held in the root node's box (_PixelsW and
 * _PixelsH), while the view window and the surface size live in the layout. Zooms, pans and scroll
 * bar moves change those values, keep the window on the canvas through ClampView and then run one
 * of the layout's pixel passes: DiskTreeMap_CalcPixels after a zoom, DiskTreeMap_CalcViewPixels
 * after a pan. The zoom animation is driven from outside. ZoomToNode sets ZoomTarget and resets
 * the step count, then repeated ZoomAnimationTick calls move the view a fifth of the way each
 * time; once it settles, the view is recorded in the history. History entries are comma-joined
 * text that Restore scales to the current surface.
 */
#include "treemap/treemap_navigation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/messages.h"
#include "common/split.h"
#include "common/strings.h"
#include "treemap/treemap_geometry.h"

namespace tandrel {

namespace {

// Below this magnitude a width, height or divisor counts as zero, which keeps the zoom and scroll
// arithmetic from dividing by it.
constexpr double kTiny = 1e-5;
// Shown by both KnobZoom and ZoomAnimationTick when the node's SizeTotal is under 10.
const char* const kTooSmall = "Cannot zoom to this file because its size is too small";

bool NearZero(double value) { return std::fabs(value) < kTiny; }

// A change of a scroll bar below 2 becomes 1.
int AtLeastOne(int value) { return value < 2 ? 1 : value; }

}  // namespace

// The first node of the list is taken as the root of the map; null while the list is empty.
TDiskTreeMapEntry* TreemapNavigator::Root() {
    ScanModel& model = layout_.Model();
    return model.DiskTreeMapEntries.Empty() ? nullptr : model.DiskTreeMapEntries[0];
}

// The canvas size lives in the root's box, so without a box nothing can zoom or scroll, and most
// methods below return early on false.
bool TreemapNavigator::HasTree() {
    TDiskTreeMapEntry* root = Root();
    return root && root->_BoxInfo;
}

// References into the root's box: reading or assigning them reads or sets the canvas size. Callers
// must have checked HasTree first, since Root() or its box may be null.
float& TreemapNavigator::CanvasW() { return Root()->_BoxInfo->_PixelsW; }
float& TreemapNavigator::CanvasH() { return Root()->_BoxInfo->_PixelsH; }

// An index of -1 makes both CanGoBack and CanGoForward false until the next PushState.
void TreemapNavigator::Reset() {
    HoveredNode = CurrentNode = SelectedFolder = SelectedFile = ZoomTarget = nullptr;
    ZoomCentre = TZoomCentre::ViewCentre;
    AnimationStep = 0;
    history_.clear();
    historyIndex_ = -1;
}

// Example: a canvas 3000 wide shown through a 1000-wide view gives 3.
double TreemapNavigator::ZoomX() {
    if (!HasTree() || NearZero(ViewWidth())) return 1;
    return CanvasW() / ViewWidth();
}

double TreemapNavigator::ZoomY() {
    if (!HasTree() || NearZero(ViewHeight())) return 1;
    return CanvasH() / ViewHeight();
}

void TreemapNavigator::Redraw() {
    if (OnRedraw) OnRedraw();
}

bool TreemapNavigator::ClampView() {
    if (!HasTree()) return false;
    TViewWindow& v = layout_.View;
    bool changed = false;
    auto shift = [&](float dx, float dy) {
        v.left += dx;
        v.right += dx;
        v.top += dy;
        v.bottom += dy;
        changed = true;
    };
    if (v.left < 0) shift(-v.left, 0);
    if (v.top < 0) shift(0, -v.top);
    if (CanvasW() < v.right) shift(CanvasW() - v.right, 0);
    if (CanvasH() < v.bottom) shift(0, CanvasH() - v.bottom);
    // A canvas smaller than the window snaps back to the surface.
    if (v.left < 0) {
        // The canvas takes the surface width and the view spans it, so the view's width changes
        // too: in the example above, a 1000-pixel surface gives canvas 1000 and view 0..1000.
        CanvasW() = static_cast<float>(layout_.SurfaceWidth);
        v.left = 0;
        v.right = CanvasW();
        changed = true;
    }
    if (v.top < 0) {
        CanvasH() = static_cast<float>(layout_.SurfaceHeight);
        v.top = 0;
        v.bottom = CanvasH();
        changed = true;
    }
    return changed;
}

void TreemapNavigator::Recalculate() {
    ClampView();
    layout_.DiskTreeMap_CalcPixels(Root(), false);
    if (ClampView()) layout_.DiskTreeMap_CalcPixels(Root(), false);
}

// The y factor comes before x. Factors are canvas over surface size: the new canvas is the surface
// times the factor.
void TreemapNavigator::ZoomTo(double zy, double zx) {
    if (!HasTree() || NearZero(CanvasW()) || NearZero(CanvasH())) return;
    const float w = static_cast<float>(layout_.SurfaceWidth), h = static_cast<float>(layout_.SurfaceHeight);
    TViewWindow& v = layout_.View;
    // The centre is in view coordinates, measured from the view's top-left, and defaults to the
    // view's middle.
    double cx = ViewWidth() / 2, cy = ViewHeight() / 2;
    if (ZoomCentre == TZoomCentre::WheelPoint) {
        cx = WheelX;
        cy = WheelY;
    } else if (ZoomCentre == TZoomCentre::Node && CurrentNode && CurrentNode->_BoxInfo) {
        // A node without a box (too small, or out of view) has no position
        // in pixels: the zoom then keeps the view centre.
        cx = CalcNodeAbsoluteX_in_px_even_if_invisible(CurrentNode) - v.left + CurrentNode->_BoxInfo->_PixelsW / 2;
        cy = CalcNodeAbsoluteY_in_px_even_if_invisible(CurrentNode) - v.top + CurrentNode->_BoxInfo->_PixelsH / 2;
        // Pushes the centre away from the surface middle by half its offset, so zooming in drifts
        // toward the node. Example: on a 1000-wide surface a node centre at 700 becomes 800.
        if (ZoomInward) {
            cx += (cx - w / 2) / 2;
            cy += (cy - h / 2) / 2;
        }
    }
    const double oldW = CanvasW(), oldH = CanvasH();
    CanvasW() = static_cast<float>(w * zx);
    CanvasH() = static_cast<float>(h * zy);
    // The canvas point under the centre keeps its fraction of the canvas. Example: old canvas
    // 1000, left 0, cx 500 and zx 2 on a 1000 surface give canvas 2000 and left 2000*500/1000-500
    // = 500, so the view is 500..1500.
    v.left = static_cast<float>(CanvasW() * (v.left + cx) / oldW - cx);
    v.top = static_cast<float>(CanvasH() * (v.top + cy) / oldH - cy);
    // After this zoom the view is as large as the surface, whatever its size was before.
    v.right = v.left + w;
    v.bottom = v.top + h;
    Recalculate();
}

void TreemapNavigator::ZoomToRect(float left, float top, float right, float bottom) {
    if (!HasTree() || NearZero(right - left) || NearZero(bottom - top)) return;
    // These factors make the rectangle fill the surface, and the canvas and rectangle are scaled
    // by them alike. Example: surface 1000 and rectangle 200..700 give fx 2 and view 400..1400 on
    // a doubled canvas.
    const double fx = layout_.SurfaceWidth / static_cast<double>(right - left);
    const double fy = layout_.SurfaceHeight / static_cast<double>(bottom - top);
    CanvasW() = static_cast<float>(CanvasW() * fx);
    CanvasH() = static_cast<float>(CanvasH() * fy);
    layout_.View = {static_cast<float>(left * fx), static_cast<float>(top * fy), static_cast<float>(right * fx),
                    static_cast<float>(bottom * fy)};
    Recalculate();
}

void TreemapNavigator::ZoomStepBy(double d) {
    if (!HasTree()) return;
    const bool inward = d > 0;
    const double zx = ZoomX(), zy = ZoomY();
    // q above 1 means the horizontal axis is zoomed further than the vertical.
    const double q = zx / zy;
    // The factor each axis would need for the view, trimmed by d on both sides, to fill the
    // surface. Example: canvas height 1000, view height 1000 and d 50 give 1000/900 ≈ 1.11.
    const double byHeight = CanvasH() / (ViewHeight() - 2 * d);
    const double byWidth = CanvasW() / (ViewWidth() - 2 * d);
    // With the axes more than 10 % apart, only one axis moves, chosen to bring them closer:
    // zooming in raises the smaller factor and zooming out lowers the larger. Example: zx 2, zy 1,
    // inward gives ZoomTo(1.11, 2). Otherwise both axes take byWidth, the vertical divided by q so
    // their ratio stays.
    if ((q > 1.1 && inward) || (q < 0.9 && !inward))
        ZoomTo(byHeight, zx);
    else if ((q > 1.1 && !inward) || (q < 0.9 && inward))
        ZoomTo(zy, byWidth);
    else
        ZoomTo(byWidth / q, byWidth);
}

bool TreemapNavigator::WheelZoom(float x, float y, bool up) {
    if (!HasTree()) return false;
    // A point outside the surface returns false without zooming or touching the zoom centre.
    if (x < 0 || y < 0 || x > layout_.SurfaceWidth || y > layout_.SurfaceHeight) return false;
    ZoomCentre = TZoomCentre::WheelPoint;
    WheelX = x;
    WheelY = y;
    ZoomStep(up);
    return true;
}

bool TreemapNavigator::KnobZoom(int offset, int travel) {
    if (!HasTree() || travel <= 0) return false;
    if (CurrentNode && CurrentNode->SizeTotal < 10) {
        GetMessages().ShowMessage(MessageKind::Info, kTooSmall);
        return false;
    }
    // f runs from -0.5 at offset 0 to 0.5 at offset travel, so d = f*100 is at most 50 pixels a
    // side. Example: travel 200 and offset 150 give f 0.25, ZoomInward true and d 25.
    const double f = static_cast<double>(offset - travel / 2) / travel;
    ZoomInward = f > 0;
    // The zoom centres on the node only when the current node has a box the layout reports
    // visible; otherwise it uses the view centre.
    const bool nodeCentred = CurrentNode && CurrentNode->_BoxInfo && layout_.IsNodeVisible(CurrentNode);
    ZoomCentre = nodeCentred ? TZoomCentre::Node : TZoomCentre::ViewCentre;
    ZoomStepBy(f * 100);
    return true;
}

void TreemapNavigator::ScrollStep(TScrollDirection direction) {
    if (!HasTree()) return;
    // Each axis steps by 6 % of the other axis's view extent: a 1000-wide view scrolls up or down
    // by 60.
    const float vertical = 0.06f * ViewWidth(), horizontal = 0.06f * ViewHeight();
    switch (direction) {
        case TScrollDirection::Up:
            PanBy(0, -vertical);
            break;
        case TScrollDirection::Down:
            PanBy(0, vertical);
            break;
        case TScrollDirection::Left:
            PanBy(-horizontal, 0);
            break;
        case TScrollDirection::Right:
            PanBy(horizontal, 0);
            break;
    }
}

void TreemapNavigator::PanBy(float dx, float dy) {
    if (!HasTree()) return;
    TViewWindow& v = layout_.View;
    v.left += dx;
    v.right += dx;
    v.top += dy;
    v.bottom += dy;
    // Clamping comes before the pass so boxes are made for the view where it finally lands.
    ClampView();
    // Boxes coming into view must exist before they are drawn or hit.
    layout_.DiskTreeMap_CalcViewPixels();
    Redraw();
}

void TreemapNavigator::DragStart(float x, float y) {
    dragX_ = x;
    dragY_ = y;
}

bool TreemapNavigator::DragTo(float x, float y) {
    // Moves of 2 pixels or less on both axes leave the last position as it was, so a slow drag
    // builds up until it passes the threshold.
    if (std::fabs(x - dragX_) <= 2 && std::fabs(y - dragY_) <= 2) return false;
    HoveredNode = nullptr;
    // The view moves against the pointer so the map follows it, and the hovered node is dropped
    // because the content under the pointer shifts.
    PanBy(-(x - dragX_), -(y - dragY_));
    dragX_ = x;
    dragY_ = y;
    return true;
}

TScrollbarState TreemapNavigator::HorizontalScrollbar() {
    TScrollbarState bar;
    if (!HasTree()) return bar;
    TViewWindow& v = layout_.View;
    // Trims the view's right edge to the canvas as a side effect before the page size is read.
    v.right = std::min(v.right, CanvasW());
    bar.maximum = static_cast<int>(std::lround(CanvasW()));
    bar.pageSize = static_cast<int>(std::lround(ViewWidth()));
    bar.position = static_cast<int>(v.left);
    // The small change is 1 % of the page and the large one 20 %, each at least 1: a 1000-pixel
    // page gives 10 and 200, and a 150-pixel page gives 1 and 30.
    bar.smallChange = AtLeastOne(bar.pageSize / 100);
    bar.largeChange = AtLeastOne(bar.pageSize * 20 / 100);
    return bar;
}

TScrollbarState TreemapNavigator::VerticalScrollbar() {
    TScrollbarState bar;
    if (!HasTree()) return bar;
    TViewWindow& v = layout_.View;
    v.bottom = std::min(v.bottom, CanvasH());
    bar.maximum = static_cast<int>(std::lround(CanvasH()));
    bar.pageSize = static_cast<int>(std::lround(ViewHeight()));
    bar.position = static_cast<int>(v.top);
    bar.smallChange = AtLeastOne(bar.pageSize / 100);
    bar.largeChange = AtLeastOne(bar.pageSize * 20 / 100);
    return bar;
}

int TreemapNavigator::ZoomSliderPosition(int maximum) {
    if (!HasTree() || NearZero(CanvasW())) return maximum;
    // a is the maximum divided by the horizontal zoom, so an unzoomed view puts the slider at 1
    // and deeper zoom moves it toward maximum. Example: maximum 100, view 1000 and canvas 4000
    // give a 25 and position 76.
    const double a = ViewWidth() * maximum / CanvasW();
    return NearZero(a) ? maximum : maximum - static_cast<int>(a) + 1;
}

bool TreemapNavigator::ScrollbarMoved(bool horizontal, int position, int maximum, int pageSize) {
    // A bar with no room to move, where maximum equals page size, changes nothing.
    if (!HasTree() || NearZero(maximum - pageSize)) return false;
    TViewWindow& v = layout_.View;
    const TViewWindow before = v;
    const int oldLeft = static_cast<int>(v.left), oldTop = static_cast<int>(v.top);
    if (horizontal) {
        const float width = ViewWidth();
        // Maps position over 0..maximum-pageSize linearly onto 0..canvas-view. Example: canvas
        // 3000, view 1000, maximum 3000, page 1000 and position 1000 give left 1000.
        v.left = (CanvasW() - width) * position / static_cast<float>(maximum - pageSize);
        v.right = v.left + width;
    } else {
        const float height = ViewHeight();
        v.top = (CanvasH() - height) * position / static_cast<float>(maximum - pageSize);
        v.bottom = v.top + height;
    }
    ClampView();
    // The box pass runs only when the view really changed after clamping. The return value
    // compares whole-pixel origins, so a sub-pixel move makes boxes without asking for a redraw.
    if (v.left != before.left || v.top != before.top || v.right != before.right || v.bottom != before.bottom) {
        layout_.DiskTreeMap_CalcViewPixels();
    }
    return static_cast<int>(v.left) != oldLeft || static_cast<int>(v.top) != oldTop;
}

void TreemapNavigator::SelectNode(TDiskTreeMapEntry* node) {
    if (!node) {
        SelectedFile = nullptr;
        SelectedFolder = nullptr;
        return;
    }
    if (node->EntryType == EntryType_File) {
        SelectedFile = node;
        SelectedFolder = node->ParentNodeIdx;
        return;
    }
    SelectedFolder = node;
    // A newly selected folder keeps the selected file only when the file lies directly in it.
    if (SelectedFile && SelectedFile->ParentNodeIdx != node) SelectedFile = nullptr;
}

bool TreemapNavigator::SelectParent() {
    if (!Root() || !CanSelectParent()) return false;
    // With a file selected the step lands on its folder; otherwise it lands on the folder's
    // parent. The file is cleared either way, even when no parent is found.
    TDiskTreeMapEntry* parent = SelectedFile ? SelectedFolder : SelectedFolder->ParentNodeIdx;
    SelectedFile = nullptr;
    if (!parent) return false;
    SelectedFolder = parent;
    // When the parent's box starts at or right of the view's left edge, only a redraw follows;
    // otherwise the animation starts. Only the left edge is compared.
    if (parent->_BoxInfo && parent->_BoxInfo->_AbsRect.Left >= layout_.View.left) {
        Redraw();
        return false;
    }
    ZoomToNode(parent);
    return true;
}

void TreemapNavigator::ZoomToNode(TDiskTreeMapEntry* node) {
    if (!node) return;
    if (node->EntryType == EntryType_File) {
        SelectedFolder = node->ParentNodeIdx;
        SelectedFile = node;
    } else {
        SelectedFolder = node;
    }
    // Resetting the count starts a fresh animation; ZoomAnimationTick is then called until it
    // returns false.
    ZoomTarget = node;
    AnimationStep = 0;
}

void TreemapNavigator::ZoomToParent(TDiskTreeMapEntry* node) {
    if (!node) return;
    // A node without a parent zooms to the root.
    ZoomToNode(node->ParentNodeIdx ? node->ParentNodeIdx : Root());
}

bool TreemapNavigator::ZoomAnimationTick() {
    // The count rises before any check, so any tick past 50 stops the animation.
    ++AnimationStep;
    TDiskTreeMapEntry* root = Root();
    if (AnimationStep > 50 || !ZoomTarget || !HasTree()) return false;
    if (NearZero(CanvasW()) || NearZero(CanvasH())) return false;
    // Layout units per canvas pixel on each axis, taken from the root's full size; dividing layout
    // positions by them gives canvas pixels.
    const double sx = root->Geometry()._BigW / CanvasW(), sy = root->Geometry()._BigH / CanvasH();
    if (ZoomTarget->SizeTotal < 10) {
        GetMessages().ShowMessage(MessageKind::Info, kTooSmall);
        return false;
    }
    if (NearZero(sx) || NearZero(sy)) return false;
    // The target may lie where the map was never drawn: place it first.
    layout_.PlaceAncestors(ZoomTarget);
    const float canvasW = CanvasW(), canvasH = CanvasH();
    // The target's rectangle in canvas pixels, clipped to the canvas below.
    float l = static_cast<float>(CalcNodeAbsoluteX_in_pp(ZoomTarget) / sx);
    float t = static_cast<float>(CalcNodeAbsoluteY_in_pp(ZoomTarget) / sy);
    float r = static_cast<float>(l + ZoomTarget->Geometry()._BigW / sx);
    float b = static_cast<float>(t + ZoomTarget->Geometry()._BigH / sy);
    l = std::max(l, 0.0f);
    t = std::max(t, 0.0f);
    r = std::min(r, canvasW);
    b = std::min(b, canvasH);
    const TViewWindow v = layout_.View;
    // When the target lies fully inside the view, the aim is the target with 100 pixels of margin.
    // When every edge is already within 0.1 % of the canvas size of that aim, the animation ends
    // and the view goes into the history.
    if (v.left <= l && r <= v.right && v.top <= t && b <= v.bottom) {
        l = std::max(l - 100, 0.0f);
        t = std::max(t - 100, 0.0f);
        r = std::min(r + 100, canvasW);
        b = std::min(b + 100, canvasH);
        if (std::fabs(l - v.left) / canvasW < 0.001 && std::fabs(r - v.right) / canvasW < 0.001 &&
            std::fabs(t - v.top) / canvasH < 0.001 && std::fabs(b - v.bottom) / canvasH < 0.001) {
            PushState();
            return false;
        }
        // Each tick moves every edge a fifth of the remaining way, so the view closes in
        // geometrically. Example: left 0 aiming at 500 becomes 100, then 180.
        ZoomToRect(v.left + (l - v.left) / 5, v.top + (t - v.top) / 5, v.right + (r - v.right) / 5,
                   v.bottom + (b - v.bottom) / 5);
        return true;
    }
    // Outside the view: step back first; these steps do not count.
    const float q = static_cast<float>(ZoomX() / ZoomY());
    // Widens the view by 100 canvas pixels on each side, the horizontal margin scaled by the ratio
    // of the zoom factors. A larger rectangle makes ZoomToRect shrink the canvas.
    ZoomToRect(v.left - 100 * q, v.top - 100, v.right + 100 * q, v.bottom + 100);
    // Undoes this tick's count so that zooming out does not use up the 50 steps.
    --AnimationStep;
    return true;
}

void TreemapNavigator::Resize(int width, int height) {
    const int oldW = layout_.SurfaceWidth, oldH = layout_.SurfaceHeight;
    // The new surface size is stored even when nothing else follows.
    layout_.SurfaceWidth = width;
    layout_.SurfaceHeight = height;
    if (!HasTree() || oldW <= 0 || oldH <= 0) return;
    // The canvas and the old view centre are scaled by the surface's change on each axis, and a
    // surface-sized view is centred there. Because that rectangle is surface-sized, ZoomToRect
    // only sets the view. Example: surface 1000 to 500 wide, canvas 4000 to 2000, centre 1500 to
    // 750, view 500..1000.
    const double sx = static_cast<double>(width) / oldW, sy = static_cast<double>(height) / oldH;
    CanvasW() = static_cast<float>(CanvasW() * sx);
    CanvasH() = static_cast<float>(CanvasH() * sy);
    const TViewWindow v = layout_.View;
    const float top = static_cast<float>((v.top + (v.bottom - v.top) / 2) * sy - height / 2.0);
    const float left = static_cast<float>((v.left + (v.right - v.left) / 2) * sx - width / 2.0);
    ZoomToRect(left, top, left + width, top + height);
}

void TreemapNavigator::ResetZoom() {
    if (!HasTree()) return;
    const float w = static_cast<float>(layout_.SurfaceWidth), h = static_cast<float>(layout_.SurfaceHeight);
    layout_.View = {0, 0, w, h};
    CanvasW() = w;
    CanvasH() = h;
    layout_.DiskTreeMap_CalcPixels(Root(), false);
}

std::string TreemapNavigator::StateText() {
    const TViewWindow& v = layout_.View;
    // Values are truncated toward zero, so history entries hold whole pixels.
    auto i = [](double value) { return std::to_string(static_cast<long long>(value)); };
    return i(CanvasW()) + "," + i(CanvasH()) + "," + i(v.left) + "," + i(v.top) + "," + i(v.right) + "," + i(v.bottom) +
           "," + i(layout_.SurfaceWidth) + "," + i(layout_.SurfaceHeight);
}

bool TreemapNavigator::PushState() {
    if (!HasTree()) return false;
    // An empty history first gets the unzoomed state at the current surface size, so Back can
    // always reach a zoom-1 view.
    if (history_.empty()) {
        const std::string w = std::to_string(layout_.SurfaceWidth), h = std::to_string(layout_.SurfaceHeight);
        history_.push_back(w + "," + h + ",0,0," + w + "," + h + "," + w + "," + h);
        historyIndex_ = 0;
    }
    const std::string entry = StateText();
    // A state equal to the entry at the index is not pushed again.
    if (historyIndex_ >= 0 && history_[static_cast<std::size_t>(historyIndex_)] == entry) return false;
    // Entries after the index are dropped before appending. Example: [A,B,C] at index 1, pushing D
    // gives [A,B,D] at index 2.
    history_.resize(static_cast<std::size_t>(historyIndex_ + 1));
    history_.push_back(entry);
    historyIndex_ = static_cast<int>(history_.size()) - 1;
    return true;
}

bool TreemapNavigator::Back() {
    // The current view is pushed first, so Forward can return to it.
    PushState();
    if (historyIndex_ <= 0) return false;
    --historyIndex_;
    Restore(history_[static_cast<std::size_t>(historyIndex_)]);
    return true;
}

bool TreemapNavigator::Forward() {
    if (!CanGoForward()) return false;
    ++historyIndex_;
    Restore(history_[static_cast<std::size_t>(historyIndex_)]);
    return true;
}

void TreemapNavigator::Restore(const std::string& entry) {
    if (!HasTree()) return;
    double n[8] = {};
    const std::vector<std::string> parts = SplitString(entry, ",", false);
    // Missing or unparsable parts read as 0.
    for (std::size_t i = 0; i < 8 && i < parts.size(); ++i) {
        char* end = nullptr;
        const double value = std::strtod(parts[i].c_str(), &end);
        n[i] = end && *end == '\0' && end != parts[i].c_str() ? value : 0;
    }
    // Stored sizes are scaled by the current surface over the surface stored in the entry, so an
    // entry from another window size fits; a zero stored size gives a factor of 1. Example: stored
    // width 1000 and current 500 restore canvas 4000 as 2000.
    const double sx = NearZero(n[6]) ? 1 : layout_.SurfaceWidth / n[6];
    const double sy = NearZero(n[7]) ? 1 : layout_.SurfaceHeight / n[7];
    CanvasW() = static_cast<float>(std::trunc(n[0] * sx));
    CanvasH() = static_cast<float>(std::trunc(n[1] * sy));
    layout_.View = {static_cast<float>(std::trunc(n[2] * sx)), static_cast<float>(std::trunc(n[3] * sy)),
                    static_cast<float>(std::trunc(n[4] * sx)), static_cast<float>(std::trunc(n[5] * sy))};
    // The view is not clamped before this pass.
    layout_.DiskTreeMap_CalcPixels(Root(), false);
}

}  // namespace tandrel
