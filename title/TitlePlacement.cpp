/*
 * Works out the title's centred rectangle by integer arithmetic: a picture 101 wide in an area 100
 * wide gets x 0.
 */
#include "title/TitlePlacement.h"

TitlePlacement PlaceTitle(int64_t clientWidth, int64_t clientHeight, int64_t pictureWidth,
                          int64_t pictureHeight, int frameAllowanceX, int frameAllowanceY)
{
    TitlePlacement p;
    p.x = (clientWidth - pictureWidth) / 2;
    p.y = (clientHeight - pictureHeight) / 2;
    p.width = pictureWidth + frameAllowanceX;
    p.height = pictureHeight + frameAllowanceY;
    return p;
}
