#include "vcl/Controls.h"

#include <algorithm>

#include "vcl/NativeControl.h"
#include "vcl/core/FormBinder.h"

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

TControl::~TControl() {
    if (parent_) parent_->RemoveControl(this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (QWidget* w = WidgetOf(*this)) w->setGeometry(left, top, std::max(width, 0), std::max(height, 0));
    BoundsChanged();
    if (parent_) parent_->ChildrenChanged();
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    if (parent_) parent_->RemoveControl(this);
    parent_ = parent;
    QWidget* w = WidgetOf(*this);
    if (parent_) {
        if (w) {
            w->setParent(parent_->ClientNative().widget.data());
            w->setGeometry(left_, top_, std::max(width_, 0), std::max(height_, 0));
            w->show();
        }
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

TWinControl::~TWinControl() {
    for (TControl* c : tabList_) c->parent_ = nullptr;
}

void TWinControl::InsertControl(TControl* control) {
    tabList_.push_back(control);
    UpdateTabChain();
    ChildrenChanged();
}

void TWinControl::RemoveControl(TControl* control) {
    tabList_.erase(std::remove(tabList_.begin(), tabList_.end(), control), tabList_.end());
    UpdateTabChain();
    ChildrenChanged();
}

void TWinControl::MoveInTabOrder(TControl* control, int order) {
    auto it = std::find(tabList_.begin(), tabList_.end(), control);
    if (it == tabList_.end()) return;
    tabList_.erase(it);
    const auto place = static_cast<std::size_t>(std::clamp(order, 0, static_cast<int>(tabList_.size())));
    tabList_.insert(tabList_.begin() + static_cast<std::ptrdiff_t>(place), control);
    UpdateTabChain();
}

void TWinControl::UpdateTabChain() {
    for (std::size_t i = 1; i < tabList_.size(); ++i) {
        QWidget* a = WidgetOf(*tabList_[i - 1]);
        QWidget* b = WidgetOf(*tabList_[i]);
        if (a && b) QWidget::setTabOrder(a, b);
    }
}

void TWinControl::ScaleControls(int m, int d) {
    if (m == d || d == 0) return;
    for (TControl* c : tabList_)
        c->SetBounds(MulDiv(c->Left(), m, d), MulDiv(c->Top(), m, d), MulDiv(c->Width(), m, d),
                     MulDiv(c->Height(), m, d));
}

const TComponentClass& RegisterControlClass() {
    static TComponentClass& control = []() -> TComponentClass& {
        TComponentClass& cls = RegisterComponentClass("TControl", nullptr, nullptr);
        IntegerProperty(cls, "Left", &TControl::SetLeft);
        IntegerProperty(cls, "Top", &TControl::SetTop);
        IntegerProperty(cls, "Width", &TControl::SetWidth);
        IntegerProperty(cls, "Height", &TControl::SetHeight);
        IntegerProperty(cls, "TabOrder", &TControl::SetTabOrder);
        return cls;
    }();
    return control;
}
