// The client picture with the open field drawn over it.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/field_overlay.h"

#include "platform/controls.h"

namespace kirune {

void FieldOverlay::Open(int width, int height)
{
    composite_ = TBitmap(width, height);
    composite_.Fill(Bounds(), clBlack);
}

TRect FieldOverlay::Present(const TBitmap& client, const TRect& changed)
{
    client_ = &client;
    return Compose(changed);
}

TRect FieldOverlay::FieldChanged(const TEdit& field)
{
    field_ = &field;
    const TRect now = field.Visible() ? Intersection(field.BoundsRect(), Bounds()) : TRect{};
    const TRect dirty = Union(fieldRect_, now);
    fieldRect_ = now;
    return Compose(dirty);
}

// The area is made again from the client picture, and the field over it when the two meet; the
// field is then drawn whole, so the area grows by it.
TRect FieldOverlay::Compose(TRect area)
{
    area = Intersection(area, Bounds());
    if (area.IsEmpty()) return {};
    if (client_ != nullptr) composite_.Copy(area.Left, area.Top, *client_, area);
    else composite_.Fill(area, clBlack);
    if (!fieldRect_.IsEmpty() && !Intersection(area, fieldRect_).IsEmpty()) {
        DrawEditField(*field_, composite_, caret_ == Caret::WhenFocused && field_->Focused());
        area = Union(area, fieldRect_);
    }
    return area;
}

TBitmap WithField(const TBitmap& picture, const TEdit* field)
{
    TBitmap composed = picture;
    if (field != nullptr && field->Visible()) DrawEditField(*field, composed, false);
    return composed;
}

}  // namespace kirune
