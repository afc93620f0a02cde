// The signed-in user's shops: the platform roles, the cached list at once and then the back-end's,
// the active shop (remembered on this device and for the user), and forgetting them on sign-out.
import { useCallback, useRef, useState } from "react";
import { rememberActiveShop } from "./authService";
import { readRoles } from "./authSteps";
import { seedShopData, type AdminStatus } from "./dataLinks";
import type { SessionUser } from "./sessionGate";
import {
  loadUserShops,
  pickRememberedShop,
  readShopById,
  readShopsCache,
  storeActiveShopId,
  writeShopsCache,
  type ShopSummary,
} from "./shops";

export function useShopList(user: SessionUser | null) {
  const userRef = useRef(user);
  userRef.current = user;
  const [shops, setShops] = useState<ShopSummary[]>([]);
  const [activeShop, setActive] = useState<ShopSummary | null>(null);
  const [roles, setRoles] = useState<AdminStatus>({ isAdmin: false, isOwner: false });
  const shopsRef = useRef<ShopSummary[]>([]);
  shopsRef.current = shops;

  const applyShopList = useCallback(async (userId: string) => {
    const outcome = await loadUserShops(userId);
    if (!outcome.settled) return;
    setShops(outcome.shops);
    setActive(outcome.active);
  }, []);

  /** Role check, cached shops at once, then the back-end's list. */
  const loadForUser = useCallback(
    async (u: SessionUser) => {
      setRoles(await readRoles());
      const cached = readShopsCache(u.id);
      if (cached.length > 0) {
        setShops(cached);
        const pick = pickRememberedShop(cached);
        if (pick) {
          storeActiveShopId(pick.id);
          setActive(pick);
        }
      }
      await applyShopList(u.id);
    },
    [applyShopList],
  );

  const clearShops = useCallback(() => {
    setShops([]);
    setActive(null);
    setRoles({ isAdmin: false, isOwner: false });
  }, []);

  const setActiveShop = useCallback(async (shopId: string) => {
    const u = userRef.current;
    if (!u) return;
    const cached = readShopsCache(u.id);
    const found = shopsRef.current.find((s) => s.id === shopId) ?? cached.find((s) => s.id === shopId);
    if (found) {
      storeActiveShopId(found.id);
      setActive(found);
      if (!cached.some((s) => s.id === found.id)) writeShopsCache(u.id, [...cached, found]);
      if (shopsRef.current.length === 0 && cached.length > 0) setShops(cached);
    }
    void (async () => {
      let shop = found ?? null;
      if (!shop) {
        shop = await readShopById(shopId);
        if (!shop) return;
        const known = shop;
        setShops((list) => (list.some((s) => s.id === known.id) ? list : [...list, known]));
        setActive(known);
        storeActiveShopId(known.id);
      }
      try {
        await rememberActiveShop(u.id, shop.id);
      } catch {
        // the device remembers the shop anyway
      }
      try {
        await seedShopData(shop.id);
      } catch (error) {
        console.warn("[AuthProvider] seedFromSupabase failed:", error);
      }
    })();
  }, []);

  const refreshShops = useCallback(async () => {
    const u = userRef.current;
    if (u) await applyShopList(u.id);
  }, [applyShopList]);

  return { shops, activeShop, roles, applyShopList, loadForUser, setActiveShop, refreshShops, clearShops };
}
