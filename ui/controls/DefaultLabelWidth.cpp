/*
 * Keeps one label width for the whole program; nested scopes must end in reverse order to restore
 * it correctly.
 */
#include "ui/controls/DefaultLabelWidth.h"

namespace {
int g_defaultLabelWidth = CDefaultLabelWidth::kInitial;
}

int CDefaultLabelWidth::Get() {
    return g_defaultLabelWidth;
}

CDefaultLabelWidth::Scope::Scope() : m_previous(g_defaultLabelWidth) {}

CDefaultLabelWidth::Scope::~Scope() {
    g_defaultLabelWidth = m_previous;
}

void CDefaultLabelWidth::Scope::Set(int width) {
    g_defaultLabelWidth = width;
}
