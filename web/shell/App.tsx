import { Link, Route, Routes } from "react-router-dom";
import { EXPORTED_ROUTES } from "./routes";
import { AppVersionLabel } from "./AppVersionLabel";

function NotBuiltYet({ route }: { route: string }) {
  return (
    <section className="panel" data-testid="not-built-yet">
      <h2>{route}</h2>
      <p>This page is not built yet.</p>
    </section>
  );
}

function Home() {
  return (
    <section className="panel">
      <h1>Halvorine POS</h1>
      <nav className="route-list">
        {EXPORTED_ROUTES.map((route) => (
          <Link key={route} to={route}>
            {route}
          </Link>
        ))}
      </nav>
      <AppVersionLabel />
    </section>
  );
}

export function App() {
  return (
    <main className="app">
      <Routes>
        <Route path="/" element={<Home />} />
        <Route path="/index.html" element={<Home />} />
        {EXPORTED_ROUTES.map((route) => (
          <Route key={route} path={route} element={<NotBuiltYet route={route} />} />
        ))}
        <Route path="*" element={<NotBuiltYet route="Page not found" />} />
      </Routes>
    </main>
  );
}
