#include "list/views/row_look.h"

#include "platform/look/accent_palette.h"
#include "platform/look/appearance.h"

namespace quillmar {

QColor RowLook::accentColor() const
{
    return quillmar::accentColor(accent).resolve(appearance, look);
}

RowLook RowLook::current()
{
    return {SystemAppearance::shared().current(), currentLook(), currentAccentName()};
}

} // namespace quillmar
