#pragma once
// Windows and what is drawn on them. For now only the handles that the drawing code
// passes along: a top-level window, and the drawing target of that window. Either may
// be null (an offscreen context, a renderer that is only measuring).
namespace Platform {

struct WindowObject;
using WindowHandle = WindowObject*;

struct DrawTargetObject;
using DrawTarget = DrawTargetObject*;

} // namespace Platform
