// The guide's table of contents: the section in view is highlighted, and choosing one scrolls to it.
import { useEffect, useState } from "react";

const TOP_OFFSET_PX = 80;

export function GuideToc({ sections }: { sections: { id: string; title: string }[] }) {
  const [current, setCurrent] = useState<string | null>(sections[0]?.id ?? null);
  useEffect(() => {
    if (typeof IntersectionObserver === "undefined") return;
    // In view: crossing the band from 20 % below the top to 30 % above the bottom of the window.
    const observer = new IntersectionObserver(
      (entries) => {
        const seen = entries.find((e) => e.isIntersecting);
        if (seen) setCurrent(seen.target.id);
      },
      { rootMargin: "-20% 0px -30% 0px" },
    );
    for (const s of sections) {
      const el = document.getElementById(s.id);
      if (el) observer.observe(el);
    }
    return () => observer.disconnect();
  }, [sections]);
  const go = (id: string) => {
    const el = document.getElementById(id);
    if (!el) return;
    window.scrollTo({ top: el.getBoundingClientRect().top + window.scrollY - TOP_OFFSET_PX, behavior: "smooth" });
    setCurrent(id);
  };
  return (
    <nav className="guide-toc" aria-label="On this page">
      <strong>On this page</strong>
      <ol>
        {sections.map((s) => (
          <li key={s.id}>
            <button type="button" aria-current={current === s.id} onClick={() => go(s.id)}>
              {s.title}
            </button>
          </li>
        ))}
      </ol>
    </nav>
  );
}
