// Product lookups of the web service: suggestions for a scanned barcode and pictures for a product name.
// This local service never leaves the machine, so both answer from a small built-in catalogue.

type Json = Record<string, unknown>;

interface FixtureProduct {
  barcode: string;
  title: string;
  brand: string | null;
  priceHint: number | null;
  keywords: string[];
  colour: string;
}

const PRODUCTS: FixtureProduct[] = [
  {
    barcode: '5012345678900',
    title: 'USB-C Charging Cable 1m',
    brand: 'Voltline',
    priceHint: 7.99,
    keywords: ['cable', 'usb', 'charger'],
    colour: '#3b82f6',
  },
  {
    barcode: '5012345678917',
    title: 'Tempered Glass Screen Protector',
    brand: 'Clearguard',
    priceHint: 9.5,
    keywords: ['screen', 'protector', 'glass'],
    colour: '#10b981',
  },
  {
    barcode: '5012345678924',
    title: 'Silicone Phone Case Black',
    brand: 'Softshell',
    priceHint: 12,
    keywords: ['case', 'phone', 'cover'],
    colour: '#0f172a',
  },
  {
    barcode: '5012345678931',
    title: 'Wireless Earbuds',
    brand: null,
    priceHint: 24.99,
    keywords: ['earbuds', 'headphones', 'audio'],
    colour: '#a855f7',
  },
  {
    barcode: '12345670',
    title: 'Lightning Adapter',
    brand: 'Voltline',
    priceHint: null,
    keywords: ['adapter', 'cable'],
    colour: '#f59e0b',
  },
];

function picture(label: string, colour: string): string {
  const safe = label.replace(/[^A-Za-z0-9 ]/g, '').slice(0, 24);
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="160" height="160"><rect width="160" height="160" fill="${colour}"/><text x="80" y="86" font-size="14" text-anchor="middle" fill="#fff">${safe}</text></svg>`;
  return `data:image/svg+xml;base64,${Buffer.from(svg).toString('base64')}`;
}

export class LookupError extends Error {
  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
  }
}

function barcodeLookup(params: URLSearchParams): Json {
  const raw = params.get('barcode') ?? '';
  const digits = raw.replace(/\D/g, '');
  if (digits.length < 8 || digits.length > 18) throw new LookupError(400, 'Give a barcode of 8 to 18 digits.');
  const hits = PRODUCTS.filter((p) => p.barcode === digits);
  const suggestions = hits.map((p, i) => ({
    id: `local-${p.barcode}-${i}`,
    title: p.title,
    imageUrl: picture(p.title, p.colour),
    brand: p.brand,
    source: 'local catalogue',
    priceHint: p.priceHint,
  }));
  return {
    barcode: digits,
    suggestions,
    message: suggestions.length ? null : 'No product found for this barcode. Enter the name manually.',
  };
}

function imageSearch(params: URLSearchParams): Json {
  const q = (params.get('q') ?? '').trim().toLowerCase().slice(0, 200);
  if (q.length < 2) throw new LookupError(400, 'Enter at least 2 characters.');
  const words = q.split(/\s+/).filter(Boolean);
  const results = PRODUCTS.filter((p) => {
    const text = `${p.title} ${p.brand ?? ''} ${p.keywords.join(' ')}`.toLowerCase();
    return words.some((w) => text.includes(w));
  }).map((p) => {
    const url = picture(p.title, p.colour);
    return { url, thumbnail: url, title: p.title };
  });
  return { results, message: results.length ? null : 'No images found for that search.' };
}

/** The lookup answering this path, or null when the path is not a lookup. */
export function lookupRoute(path: string): ((params: URLSearchParams) => Json) | null {
  if (path === '/api/barcode-lookup') return barcodeLookup;
  if (path === '/api/image-search') return imageSearch;
  return null;
}
