// The windows' report: where each shown window is and how much of its
// content it holds, read back by the end-to-end tests.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstring>

#include "testbed/ui/ui.h"

std::string Ui_WindowsReport() {
  std::string text;
  const ImGuiContext* context = ImGui::GetCurrentContext();
  if (!context) return text;
  char line[512];
  for (const ImGuiWindow* w : context->Windows) {
    // Top-level windows shown in this frame (not the tables' and children's
    // own, which live inside them, nor ImGui's fallback window, used by none).
    if (!w->Active || w->Hidden || (w->Flags & ImGuiWindowFlags_ChildWindow)) continue;
    if (w->Flags & ImGuiWindowFlags_Tooltip || w == context->CurrentWindow) continue;
    if (std::strncmp(w->Name, "Debug##Default", 14) == 0) continue;
    std::snprintf(line, sizeof line, "window\t%s\t%.0f %.0f %.0f %.0f\t%.0f %.0f\t%.0f %.0f\t%.0f %.0f\t%d\n",
                  w->Name, w->Pos.x, w->Pos.y, w->Pos.x + w->Size.x, w->Pos.y + w->Size.y,
                  w->ContentSize.x, w->ContentSize.y, w->InnerRect.GetWidth(),
                  w->InnerRect.GetHeight(), w->ScrollMax.x, w->ScrollMax.y, w->Collapsed ? 1 : 0);
    text += line;
  }
  return text;
}
