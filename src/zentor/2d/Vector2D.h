#pragma once
#include "zentor/2d/Point2D.h"
