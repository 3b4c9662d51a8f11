/*
 * Keeps each control's stored bounds, visibility and parent link in step with its Qt widget, and
 * lays out the aligned children of a parent. A change made through SetBounds, SetAlign or
 * SetVisible is recorded first, then handed to the parent's ChildChanged, which runs AlignControls
 * and after it ChildrenChanged. The layout places children through the same SetBounds, so
 * aligning_ keeps their reports from starting it again. Parent and child hold plain pointers to
 * each other, which both destructors unlink.
 */
#include "vcl/Controls.h"

#include <algorithm>
#include <utility>

#include "vcl/NativeControl.h"
#include "vcl/core/FormBinder.h"

// Rounds on magnitudes in 64 bits, so that adding half the divisor moves away from zero for either
// sign: v = -5, m = 3, d = 2 gives (15 + 1) / 2 = 8, returned as -8. A zero divisor gives -1; the
// quotient must fit an int.
int MulDiv(int v, int m, int d) {
    if (d == 0) return -1;
    const long long p = static_cast<long long>(v) * m;
    const bool negative = (p < 0) != (d < 0);
    const long long ap = p < 0 ? -p : p;
    const long long ad = d < 0 ? -static_cast<long long>(d) : d;
    const long long q = (ap + ad / 2) / ad;
    return static_cast<int>(negative ? -q : q);
}

QWidget* WidgetOf(const TControl& control) { return control.Native().widget.data(); }

TControl::TControl(TComponent* owner, std::unique_ptr<NativeControl> native)
    : TComponent(owner), native_(std::move(native)) {}

// RemoveControl takes the control off both lists before it lays out the rest, so the parent's
// layout does not touch the half-destroyed object.
TControl::~TControl() {
    if (parent_) parent_->RemoveControl(this);
}

// The stored size may be negative; only the widget's is held at 0 or more. BoundsChanged runs
// before the parent is told, so that a control which corrects its own size there is laid out with
// the corrected one.
void TControl::SetBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (QWidget* w = WidgetOf(*this)) w->setGeometry(left, top, std::max(width, 0), std::max(height, 0));
    BoundsChanged();
    if (parent_) parent_->ChildChanged();
}

void TControl::SetAlign(TAlign align) {
    if (align == align_) return;
    align_ = align;
    if (parent_) parent_->ChildChanged();
}

void TControl::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    // Without a parent the widget would open as a window of its own, so the wish is only stored
    // and SetParent applies it later.
    if (QWidget* w = WidgetOf(*this); w && parent_) w->setVisible(visible);
    if (parent_) parent_->ChildChanged();
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    if (parent_) parent_->RemoveControl(this);
    parent_ = parent;
    QWidget* w = WidgetOf(*this);
    if (parent_) {
        if (w) {
            // Qt hides a widget and moves it to (0, 0) when its parent changes, so place and
            // visibility are set again afterwards.
            w->setParent(parent_->ClientNative().widget.data());
            w->setGeometry(left_, top_, std::max(width_, 0), std::max(height_, 0));
            w->setVisible(visible_);
        }
        // Comes last because it lays out the children at once, this one included, and that needs
        // the widget in its new parent.
        parent_->InsertControl(this);
    } else if (w) {
        w->hide();
        w->setParent(nullptr);
    }
}

int TControl::TabOrder() const {
    if (!parent_) return -1;
    const auto& list = parent_->tabList_;
    return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TControl::SetTabOrder(int order) {
    if (parent_) parent_->MoveInTabOrder(this, order);
}

bool TControl::Focused() const {
    const QWidget* w = WidgetOf(*this);
    return w && w->hasFocus();
}

void TControl::SetFocus() {
    if (QWidget* w = WidgetOf(*this)) w->setFocus(Qt::OtherFocusReason);
}

// Children may outlive their parent; with the link cleared, their destructors do not call
// RemoveControl on an object that is gone.
TWinControl::~TWinControl() {
    for (TControl* c : tabList_) c->parent_ = nullptr;
}

void TWinControl::InsertControl(TControl* control) {
    tabList_.push_back(control);
    aligned_.push_back(control);
    UpdateTabChain();
    ChildChanged();
}

void TWinControl::RemoveControl(TControl* control) {
    tabList_.erase(std::remove(tabList_.begin(), tabList_.end(), control), tabList_.end());
    aligned_.erase(std::remove(aligned_.begin(), aligned_.end(), control), aligned_.end());
    UpdateTabChain();
    ChildChanged();
}

void TWinControl::ChildChanged() {
    // The bounds that the layout gives its children change nothing more.
    if (aligning_) return;
    // ChildrenChanged follows once the whole layout is done; a direct call of AlignControls does
    // not reach it.
    AlignControls();
    ChildrenChanged();
}

void TWinControl::AlignControls() {
    const QWidget* client = ClientNative().widget.data();
    if (!client || aligning_) return;
    aligning_ = true;
    // The room the aligned controls placed so far leave.
    int left = 0;
    int top = 0;
    int right = client->width();
    int bottom = client->height();
    // One pass for each alignment, so a top control that joined after a client one still takes its
    // room first. In a client of 200 by 100, a top control 20 high and a left one 50 wide leave
    // the client control 150 by 80 at (50, 20).
    for (const TAlign pass : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (TControl* c : aligned_) {
            if (c->Align() != pass || !c->Visible()) continue;
            const int width = std::max(right - left, 0);
            const int height = std::max(bottom - top, 0);
            switch (pass) {
                case alTop:
                    c->SetBounds(left, top, width, c->Height());
                    // Read again after SetBounds, since BoundsChanged may have changed the height
                    // to suit the new width, as TErrorBar's does.
                    top += c->Height();
                    break;
                case alBottom:
                    bottom -= c->Height();
                    c->SetBounds(left, bottom, width, c->Height());
                    break;
                case alLeft:
                    c->SetBounds(left, top, c->Width(), height);
                    left += c->Width();
                    break;
                case alRight:
                    right -= c->Width();
                    c->SetBounds(right, top, c->Width(), height);
                    break;
                // Only alClient comes here. It takes nothing off the room, so several such
                // controls get the same rectangle.
                default: c->SetBounds(left, top, width, height); break;
            }
        }
    }
    aligning_ = false;
}

void TWinControl::MoveInTabOrder(TControl* control, int order) {
    auto it = std::find(tabList_.begin(), tabList_.end(), control);
    if (it == tabList_.end()) return;
    tabList_.erase(it);
    // The control is already out of the list, so the size is the last valid place: with three
    // children, order 9 becomes 2 and order -4 becomes 0. The layout order in aligned_ stays as it
    // was.
    const auto place = static_cast<std::size_t>(std::clamp(order, 0, static_cast<int>(tabList_.size())));
    tabList_.insert(tabList_.begin() + static_cast<std::ptrdiff_t>(place), control);
    UpdateTabChain();
}

// Links neighbours from front to back, each widget after the one before it, so that the whole
// chain ends in list order. Pairs with a deleted widget are skipped.
void TWinControl::UpdateTabChain() {
    for (std::size_t i = 1; i < tabList_.size(); ++i) {
        QWidget* a = WidgetOf(*tabList_[i - 1]);
        QWidget* b = WidgetOf(*tabList_[i]);
        if (a && b) QWidget::setTabOrder(a, b);
    }
}

void TWinControl::ScaleControls(int m, int d) {
    // A zero divisor must stop here, or MulDiv would put -1 into every bound.
    if (m == d || d == 0) return;
    for (TControl* c : tabList_)
        c->SetBounds(MulDiv(c->Left(), m, d), MulDiv(c->Top(), m, d), MulDiv(c->Width(), m, d),
                     MulDiv(c->Height(), m, d));
}

namespace {

TAlign ReadAlign(const TStreamValue& value, const TReader& reader) {
    static constexpr std::pair<const char*, TAlign> names[] = {
        {"alNone", alNone}, {"alTop", alTop}, {"alBottom", alBottom},
        {"alLeft", alLeft}, {"alRight", alRight}, {"alClient", alClient},
    };
    const AnsiString name = reader.Identifier(value);
    for (const auto& [n, align] : names)
        if (SameName(name, n)) return align;
    // Fail must not return, since no value follows it.
    reader.Fail("Unknown alignment " + name);
}

}  // namespace

const TComponentClass& RegisterControlClass() {
    static TComponentClass& control = []() -> TComponentClass& {
        TComponentClass& cls = RegisterComponentClass("TControl", nullptr, nullptr);
        IntegerProperty(cls, "Left", &TControl::SetLeft);
        IntegerProperty(cls, "Top", &TControl::SetTop);
        IntegerProperty(cls, "Width", &TControl::SetWidth);
        IntegerProperty(cls, "Height", &TControl::SetHeight);
        IntegerProperty(cls, "TabOrder", &TControl::SetTabOrder);
        cls.Property("Align", [](TComponent& c, const TStreamValue& v, const TReader& r) {
            static_cast<TControl&>(c).SetAlign(ReadAlign(v, r));
        });
        BooleanProperty(cls, "Visible", &TControl::SetVisible);
        return cls;
    }();
    return control;
}
