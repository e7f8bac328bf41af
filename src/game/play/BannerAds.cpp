/*
 * Holds the process's one banner source in a function-local static, null until setCurrent stores
 * one.
 */
#include "game/play/BannerAds.h"

namespace {
std::shared_ptr<BannerSource>& source()
{
    static std::shared_ptr<BannerSource> s;
    return s;
}
} // namespace

std::shared_ptr<BannerSource> const& BannerSource::current()
{
    return source();
}

void BannerSource::setCurrent(std::shared_ptr<BannerSource> newSource)
{
    source() = std::move(newSource);
}
