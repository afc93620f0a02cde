// The settings page's form: filled once per shop from the provider's settings, edited in memory,
// saved through saveShopSettings; a row saved offline is sent when the page opens and on "online".
import { useCallback, useEffect, useRef, useState } from "react";
import { readStrippedShopSettings, sendPendingShopSettings } from "../../data/shopSettingsSave";
import { useSettings } from "../SettingsProvider";
import { defaultSettingsForm, isSecretSet, settingsFormFromRow, type SettingsForm } from "../settingsForm";
import { keptSmtpPasswordApplies, saveShopSettings, testSmtpConnection, type SmtpField, type TypedSecrets } from "../settingsSave";
import { said, type Result } from "../../shared/result";

export interface PageMessage {
  kind: "success" | "error";
  text: string;
}

/** The page's message for an action that answers a sentence either way. */
export function pageMessage(r: Result<string>): PageMessage {
  return { kind: r.ok ? "success" : "error", text: said(r) };
}

export interface SettingsFormState {
  form: SettingsForm;
  setField: (key: string, value: unknown) => void;
  smtpPortText: string;
  setSmtpPortText: (text: string) => void;
  /** Typed secrets, held only in page memory until the next save. */
  typed: TypedSecrets;
  setTyped: (patch: TypedSecrets) => void;
  smtpPassSet: boolean;
  fieldErrors: Partial<Record<SmtpField, string>>;
  message: PageMessage | null;
  setMessage: (message: PageMessage | null) => void;
  saving: boolean;
  save: () => Promise<void>;
  testSmtp: () => Promise<void>;
}

export function useSettingsForm(shopId: string | null): SettingsFormState {
  const { settings, refresh } = useSettings();
  const [form, setForm] = useState<SettingsForm>(defaultSettingsForm);
  const [smtpPortText, setSmtpPortText] = useState("587");
  const [typed, setTypedState] = useState<TypedSecrets>({});
  const [fieldErrors, setFieldErrors] = useState<Partial<Record<SmtpField, string>>>({});
  const [message, setMessage] = useState<PageMessage | null>(null);
  const [saving, setSaving] = useState(false);
  const loadedFor = useRef<string | null>(null);
  // The form follows the provider's settings (cache, local row, back-end row) until the user edits it.
  const edited = useRef(false);

  useEffect(() => {
    if (!shopId || !settings || settings.shop_id !== shopId) return;
    if (loadedFor.current === shopId && edited.current) return;
    loadedFor.current = shopId;
    edited.current = false;
    const next = settingsFormFromRow(settings, readStrippedShopSettings(shopId));
    setForm(next);
    setSmtpPortText(String(next.smtp_port ?? 587));
    setFieldErrors({});
    setTypedState({});
  }, [shopId, settings]);

  useEffect(() => {
    if (!shopId) return;
    const send = () =>
      void sendPendingShopSettings(shopId).then((sent) => {
        if (sent) void refresh({ silent: true });
      });
    send();
    window.addEventListener("online", send);
    return () => window.removeEventListener("online", send);
  }, [shopId, refresh]);

  const setField = useCallback((key: string, value: unknown) => {
    edited.current = true;
    setForm((f) => ({ ...f, [key]: value }));
  }, []);
  const setTyped = useCallback((patch: TypedSecrets) => {
    edited.current = true;
    setTypedState((t) => ({ ...t, ...patch }));
  }, []);
  // The kept password counts only while the server and user name are the ones it was saved with.
  const smtpPassSet = isSecretSet(settings, "smtp_pass_set") && keptSmtpPasswordApplies(form, settings);

  const save = useCallback(async () => {
    if (!shopId) return;
    setMessage(null);
    setSaving(true);
    try {
      const outcome = await saveShopSettings({ shopId, form, smtpPortText, typed, smtpPassSet });
      if (!outcome.ok) {
        setFieldErrors(outcome.error.fieldErrors ?? {});
        setMessage({ kind: "error", text: outcome.error.message });
        return;
      }
      const saved = outcome.value;
      setFieldErrors({});
      setMessage({ kind: "success", text: saved.message });
      setForm((f) => ({ ...f, ...saved.formPatch }));
      if (!saved.queued) {
        edited.current = false;
        setTypedState({});
        await refresh({ silent: true });
      }
    } finally {
      setSaving(false);
    }
  }, [shopId, form, smtpPortText, typed, smtpPassSet, refresh]);

  const testSmtp = useCallback(async () => {
    if (!shopId) return;
    const r = await testSmtpConnection({ shopId, form, smtpPortText, typed, smtpPassSet });
    setFieldErrors((!r.ok && r.error.fieldErrors) || {});
    setForm((f) => ({ ...f, smtp_verified_at: r.ok ? r.value.verifiedAt : null }));
    setMessage(r.ok ? { kind: "success", text: r.value.message } : { kind: "error", text: r.error.message });
  }, [shopId, form, smtpPortText, typed, smtpPassSet]);

  return {
    form,
    setField,
    smtpPortText,
    setSmtpPortText,
    typed,
    setTyped,
    smtpPassSet,
    fieldErrors,
    message,
    setMessage,
    saving,
    save,
    testSmtp,
  };
}
