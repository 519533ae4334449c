// Accountant links, the company's identity file (KYC) with its documents, and the maker's payment
// requests with their hosted card-payment form. Data lives with the app and starts afresh.
import { fail } from '../http.js';
import { idParam, requireObject } from '../validation.js';

const CODE_PATTERN = /^[0-9A-Z]{4}-[0-9A-Z]{4}$/;
const DOCUMENT_KINDS = ['rc', 'nif', 'nis', 'art', 'id_card', 'auto_entrepreneur_card', 'other'];
const LANGUAGES = ['FR', 'EN', 'AR'];

const ACCOUNTANTS = {
  'K7Q2-M9X4': {
    name: 'Samir Belkacem',
    email: 'samir@cabinet-belkacem.test',
    firm_name: 'Cabinet Belkacem',
    approval_number: 'EC-1234',
    phone: '+213 21 00 00 00',
    address: 'Alger',
  },
};

function now() {
  return new Date().toISOString();
}

function seedPayments() {
  return [
    {
      id: 7, company_id: 1, company_name: 'Atlas Commerce', code: 'PAY-7', purpose: 'tamsira_featured',
      label: 'Mise en avant Tamsira', amount: '2500.00', details: { product_id: 12, days: 7 },
      status: 'pending', expires_at: '2026-02-15T00:00:00', created_at: '2026-01-10T09:00:00',
      paid_at: null, attempts: 0, gateway_message: null, paid_method: null, paid_reference: null,
    },
    {
      id: 8, company_id: 1, company_name: 'Atlas Commerce', code: 'PAY_8', purpose: 'tamsira_featured',
      label: 'Mise en avant Tamsira', amount: 1200, status: 'paid', expires_at: null,
      created_at: '2025-12-01T08:00:00Z', paid_at: '2025-12-02T08:30:00Z', gateway_message: 'Approved',
      paid_method: 'CIB', paid_reference: 'GW-0001',
    },
  ];
}

export function addAccountantRoutes(router, { state, base, options }) {
  // Where the hosted card form lives: the gateway's own https site in real life.
  const formBase = options?.paymentFormBase ?? base;
  const data = {
    links: [], nextLinkId: 1, kyc: new Map(), nextDocumentId: 1, payments: seedPayments(),
  };

  async function memberCompany(ctx) {
    const account = await ctx.account();
    const companyId = idParam(ctx.params.companyId);
    if (!state.company(companyId) || !state.membershipOf(companyId, account.sub)) {
      throw fail(403, 'NOT_A_COMPANY_MEMBER');
    }
    return state.company(companyId);
  }

  function kycOf(company) {
    if (!data.kyc.has(company.id)) {
      data.kyc.set(company.id, {
        company_id: company.id, status: 'none', submitted_at: null, decided_at: null, note: null,
        company_name: company.company_name, nif: company.nif ?? null, nis: company.nis ?? null,
        rc: company.rc ?? null, art: company.art ?? null, documents: [], owner_email: 'alice@kordavel.test',
        owner_name: 'Alice Amrani', phone: company.phone ?? null, email: company.email ?? null,
        tax_regime: company.tax_regime ?? null, activity_category: company.activity_category ?? null,
        created_at: now(),
      });
    }
    return data.kyc.get(company.id);
  }

  const documentJson = (d) => ({
    id: d.id, kind: d.kind, file_name: d.file_name, mime: d.mime, size: d.content.length, created_at: d.created_at,
  });
  const kycJson = (k) => ({ ...k, documents: k.documents.map(documentJson) });

  function linkOf(company, idText) {
    const id = idParam(idText);
    const link = data.links.find((l) => l.id === id && l.company_id === company.id);
    if (!link) throw fail(404, 'LINK_NOT_FOUND');
    return link;
  }

  function paymentOf(company, code) {
    // The application opens a request by its id; the maker's notifications name its code.
    const payment = data.payments.find(
      (p) => (p.code === code || String(p.id) === code) && p.company_id === company.id,
    );
    if (!payment) throw fail(404, 'PAYMENT_NOT_FOUND');
    return payment;
  }
  const paymentJson = ({ code, checkout_language: language, ...p }) => p;

  router
    .add('GET', '/accountant-links/preview/:code', async (ctx) => {
      await ctx.account();
      const card = ACCOUNTANTS[ctx.params.code];
      if (!card) throw fail(404, 'ACCOUNTANT_NOT_FOUND');
      return { status: 200, body: card };
    })
    .add('GET', '/companies/:companyId/accountant-links', async (ctx) => {
      const company = await memberCompany(ctx);
      return { status: 200, body: data.links.filter((l) => l.company_id === company.id) };
    })
    .add('POST', '/companies/:companyId/accountant-links', async (ctx) => {
      const company = await memberCompany(ctx);
      const body = requireObject(ctx.body);
      if (typeof body.code !== 'string' || !CODE_PATTERN.test(body.code)) throw fail(422, 'DATA_ERROR', ['code']);
      const card = ACCOUNTANTS[body.code];
      if (!card) throw fail(404, 'ACCOUNTANT_NOT_FOUND');
      const link = {
        id: data.nextLinkId, company_id: company.id, company_name: company.company_name,
        company_code: company.code ?? null, status: 'awaiting_owner', requested_at: now(), decided_at: null,
        decision_note: null, ended_at: null, end_note: null, accountant: card, kyc_status: kycOf(company).status,
      };
      data.nextLinkId += 1;
      data.links.push(link);
      return { status: 201, body: link };
    })
    .add('POST', '/companies/:companyId/accountant-links/:linkId/accept', async (ctx) => {
      const company = await memberCompany(ctx);
      const link = linkOf(company, ctx.params.linkId);
      if (!['submitted', 'verified'].includes(kycOf(company).status)) throw fail(409, 'KYC_NOT_SUBMITTED');
      Object.assign(link, { status: 'pending', decided_at: now() });
      return { status: 200, body: link };
    })
    .add('POST', '/companies/:companyId/accountant-links/:linkId/decline', async (ctx) => {
      const company = await memberCompany(ctx);
      const link = linkOf(company, ctx.params.linkId);
      Object.assign(link, { status: 'declined', decided_at: now() });
      return { status: 200, body: link };
    })
    .add('POST', '/companies/:companyId/accountant-links/:linkId/end', async (ctx) => {
      const company = await memberCompany(ctx);
      const link = linkOf(company, ctx.params.linkId);
      const body = requireObject(ctx.body);
      if (!('note' in body) || (body.note !== null && typeof body.note !== 'string')) {
        throw fail(422, 'DATA_ERROR', ['note']);
      }
      Object.assign(link, { status: 'revoked', ended_at: now(), end_note: body.note });
      return { status: 200, body: link };
    })
    .add('GET', '/companies/:companyId/kyc', async (ctx) => {
      const company = await memberCompany(ctx);
      return { status: 200, body: kycJson(kycOf(company)) };
    })
    .add('POST', '/companies/:companyId/kyc/submit', async (ctx) => {
      const company = await memberCompany(ctx);
      const kyc = kycOf(company);
      if (kyc.documents.length === 0) throw fail(409, 'KYC_NO_DOCUMENTS');
      Object.assign(kyc, { status: 'submitted', submitted_at: now() });
      return { status: 200, body: kycJson(kyc) };
    })
    .add('POST', '/companies/:companyId/kyc/documents', async (ctx) => {
      const company = await memberCompany(ctx);
      const body = requireObject(ctx.body);
      if (!DOCUMENT_KINDS.includes(body.kind)) throw fail(422, 'DATA_ERROR', ['kind']);
      if (typeof body.file_name !== 'string' || !body.file_name) throw fail(422, 'DATA_ERROR', ['file_name']);
      if (body.mime !== null && typeof body.mime !== 'string') throw fail(422, 'DATA_ERROR', ['mime']);
      if (typeof body.content_base64 !== 'string' || !/^[A-Za-z0-9+/]*={0,2}$/.test(body.content_base64)) {
        throw fail(422, 'DATA_ERROR', ['content_base64']);
      }
      const document = {
        id: data.nextDocumentId, kind: body.kind, file_name: body.file_name, mime: body.mime,
        content: Buffer.from(body.content_base64, 'base64'), created_at: now(),
      };
      data.nextDocumentId += 1;
      kycOf(company).documents.push(document);
      return { status: 201, body: documentJson(document) };
    })
    .add('DELETE', '/companies/:companyId/kyc/documents/:documentId', async (ctx) => {
      const company = await memberCompany(ctx);
      const kyc = kycOf(company);
      const id = idParam(ctx.params.documentId);
      const index = kyc.documents.findIndex((d) => d.id === id);
      if (index < 0) throw fail(404, 'DOCUMENT_NOT_FOUND');
      kyc.documents.splice(index, 1);
      return { status: 204 };
    })
    .add('GET', '/companies/:companyId/kyc/documents/:documentId/content', async (ctx) => {
      const company = await memberCompany(ctx);
      const id = idParam(ctx.params.documentId);
      const document = kycOf(company).documents.find((d) => d.id === id);
      if (!document) throw fail(404, 'DOCUMENT_NOT_FOUND');
      return { status: 200, raw: document.content, contentType: document.mime ?? 'application/octet-stream' };
    })
    .add('GET', '/companies/:companyId/payments', async (ctx) => {
      const company = await memberCompany(ctx);
      return { status: 200, body: data.payments.filter((p) => p.company_id === company.id).map(paymentJson) };
    })
    .add('GET', '/companies/:companyId/payments/:ref', async (ctx) => {
      const company = await memberCompany(ctx);
      return { status: 200, body: paymentJson(paymentOf(company, ctx.params.ref)) };
    })
    .add('POST', '/companies/:companyId/payments/:ref/checkout', async (ctx) => {
      const company = await memberCompany(ctx);
      const payment = paymentOf(company, ctx.params.ref);
      const body = requireObject(ctx.body);
      if (!LANGUAGES.includes(body.language)) throw fail(422, 'DATA_ERROR', ['language']);
      if (payment.status !== 'pending') throw fail(409, 'PAYMENT_NOT_PAYABLE');
      payment.attempts = (payment.attempts ?? 0) + 1;
      payment.checkout_language = body.language;
      const form = `${formBase}/__pay/${encodeURIComponent(payment.code)}?lang=${body.language}`;
      return { status: 200, body: { form_url: form } };
    })
    .add('POST', '/companies/:companyId/payments/:ref/confirm', async (ctx) => {
      const company = await memberCompany(ctx);
      const payment = paymentOf(company, ctx.params.ref);
      // The gateway's stand-in approves any payment whose form was opened.
      if (payment.status === 'pending' && payment.attempts > 0) {
        Object.assign(payment, {
          status: 'paid', paid_at: now(), gateway_message: 'Approved', paid_method: 'CIB',
          paid_reference: `GW-${payment.id}`,
        });
      } else if (payment.status === 'pending') {
        payment.gateway_message = 'No payment attempt';
      }
      return { status: 200, body: paymentJson(payment) };
    });
}
