import { Route, Routes, useNavigate } from "react-router-dom";
import { AuthProvider } from "../auth/AuthContext";
import { AppLockProvider } from "../locks/AppLockProvider";
import { CurrentStaffProvider } from "../auth/currentStaff";
import { ScreenLockProvider } from "../locks/ScreenLockProvider";
import { SettingsProvider } from "../settings/SettingsProvider";
import { ThemeProvider } from "../settings/ThemeProvider";
import { GlobalErrorBoundary, NotFoundPage, SettingsErrorBoundary } from "./ErrorPages";
import { NativeKeyboardProvider, PosChromeToastProvider } from "./FrameProviders";
import { LayoutWrapper } from "./LayoutWrapper";
import { PAGE_ROUTES, RoutePage } from "./pageLoader";

export function App() {
  const navigate = useNavigate();
  return (
    <GlobalErrorBoundary>
      <ThemeProvider>
        <AuthProvider navigate={(to) => navigate(to, { replace: true })}>
          <SettingsProvider>
            <CurrentStaffProvider>
              <NativeKeyboardProvider>
                <AppLockProvider>
                  <ScreenLockProvider>
                    <PosChromeToastProvider>
                      <LayoutWrapper>
                        <Routes>
                          {PAGE_ROUTES.map((route) => (
                            <Route
                              key={route.path}
                              path={route.path}
                              element={
                                route.path === "/settings" ? (
                                  <SettingsErrorBoundary>
                                    <RoutePage route={route} />
                                  </SettingsErrorBoundary>
                                ) : (
                                  <RoutePage route={route} />
                                )
                              }
                            />
                          ))}
                          <Route path="/index.html" element={<RoutePage route={PAGE_ROUTES.find((r) => r.path === "/")!} />} />
                          <Route path="*" element={<NotFoundPage />} />
                        </Routes>
                      </LayoutWrapper>
                    </PosChromeToastProvider>
                  </ScreenLockProvider>
                </AppLockProvider>
              </NativeKeyboardProvider>
            </CurrentStaffProvider>
          </SettingsProvider>
        </AuthProvider>
      </ThemeProvider>
    </GlobalErrorBoundary>
  );
}
