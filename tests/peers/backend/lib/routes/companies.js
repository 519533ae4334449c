// Companies, roles, memberships, invitations and company reset, for the signed-in account.
import { fail } from '../http.js';
import { PERMISSION_KEYS } from '../state.js';
import {
  EMAIL_PATTERN, idParam, optionalBoolean, optionalDecimal, optionalText, passwordAcceptable, requireObject,
  requiredText,
} from '../validation.js';

const TEXT_FIELDS = ['nif', 'nis', 'rc', 'art', 'company_name', 'phone', 'email', 'website', 'currency_symbol'];
const ACTIVITY_CATEGORIES = ['service', 'store', 'transformation'];
const TAX_REGIMES = ['real', 'ifu'];
const IFU_ACTIVITIES = ['goods', 'services', 'autoEntrepreneur'];

const COMPANY_JSON_MEMBERS = [
  'id', 'code', 'company_name', 'nif', 'nis', 'rc', 'art', 'phone', 'email', 'website', 'activity_category',
  'currency_symbol', 'tax_regime', 'ifu_activity', 'ifu_threshold', 'ifu_minimum_tax', 'stamp_duty',
  'default_address_id', 'tamsira_delivery_fee', 'tamsira_free_delivery_from', 'tamsira_accepts_card',
  'tamsira_accepts_cash_on_delivery', 'tamsira_store_disabled', 'tamsira_store_disabled_reason',
];

export function companyJson(company) {
  const json = {};
  for (const member of COMPANY_JSON_MEMBERS) json[member] = company[member] ?? null;
  return json;
}

function roleJson(role) {
  return { id: role.id, company_id: role.company_id, name: role.name, permissions: [...role.permissions] };
}

// The company members that a request may set, checked; only the members present are returned.
export function companyFields(body, { creating = false, current } = {}) {
  const fields = {};
  for (const key of TEXT_FIELDS) {
    const value = optionalText(body, key);
    if (value !== undefined) fields[key] = value;
  }
  const activity = optionalText(body, 'activity_category');
  if (activity !== undefined) {
    if (activity && !ACTIVITY_CATEGORIES.includes(activity)) throw fail(422, 'INVALID_ACTIVITY_TYPE');
    fields.activity_category = activity;
  }
  const regime = optionalText(body, 'tax_regime');
  if (regime !== undefined) {
    if (regime !== null && !TAX_REGIMES.includes(regime)) throw fail(422, 'DATA_ERROR', ['tax_regime']);
    if (!creating && current?.tax_regime && regime !== current.tax_regime) throw fail(409, 'TAX_REGIME_LOCKED');
    fields.tax_regime = regime;
  }
  const ifuActivity = optionalText(body, 'ifu_activity');
  if (ifuActivity !== undefined) {
    if (ifuActivity !== null && !IFU_ACTIVITIES.includes(ifuActivity)) throw fail(422, 'DATA_ERROR', ['ifu_activity']);
    fields.ifu_activity = ifuActivity;
  }
  for (const key of ['ifu_threshold', 'ifu_minimum_tax', 'tamsira_free_delivery_from']) {
    const value = optionalDecimal(body, key);
    if (value !== undefined) fields[key] = value;
  }
  const fee = optionalDecimal(body, 'tamsira_delivery_fee');
  if (fee !== undefined) fields.tamsira_delivery_fee = fee ?? '0';
  for (const key of ['tamsira_accepts_card', 'tamsira_accepts_cash_on_delivery']) {
    const value = optionalBoolean(body, key);
    if (value !== undefined && value !== null) fields[key] = value;
  }
  const card = fields.tamsira_accepts_card ?? current?.tamsira_accepts_card ?? true;
  const cash = fields.tamsira_accepts_cash_on_delivery ?? current?.tamsira_accepts_cash_on_delivery ?? true;
  if (!card && !cash) throw fail(422, 'TAMSIRA_PAYMENT_MODE_REQUIRED');
  if (body.stamp_duty !== undefined) {
    if (body.stamp_duty !== null && (typeof body.stamp_duty !== 'object' || Array.isArray(body.stamp_duty))) {
      throw fail(422, 'DATA_ERROR', ['stamp_duty']);
    }
    fields.stamp_duty = body.stamp_duty;
  }
  if (body.default_address_id !== undefined) {
    if (body.default_address_id !== null && !Number.isInteger(body.default_address_id)) {
      throw fail(422, 'DATA_ERROR', ['default_address_id']);
    }
    fields.default_address_id = body.default_address_id;
  }
  return fields;
}

export function addCompanyRoutes(router, { state }) {
  // The company and the caller's membership in it; a company the caller does not belong to is refused
  // the same way as one that does not exist.
  async function memberOf(ctx) {
    const account = await ctx.account();
    const company = state.company(idParam(ctx.params.companyId));
    const membership = company && state.membershipOf(company.id, account.sub);
    if (!membership) throw fail(403, 'NOT_A_COMPANY_MEMBER');
    return { account, company, membership };
  }

  async function ownerOf(ctx) {
    const found = await memberOf(ctx);
    if (found.membership.role !== 'owner') throw fail(403, 'NOT_COMPANY_OWNER');
    return found;
  }

  function mayEditCompany(membership) {
    if (membership.role === 'owner') return true;
    const role = state.roles.find((r) => r.id === membership.role_id && r.company_id === membership.company_id);
    return Boolean(role?.permissions.includes('manage_company_settings'));
  }

  function roleOf(company, roleIdText) {
    const roleId = Number(roleIdText);
    const role = state.roles.find((r) => r.company_id === company.id && r.id === roleId);
    if (!role) throw fail(404, 'ROLE_NOT_FOUND');
    return role;
  }

  function membershipIn(company, membershipIdText) {
    const id = Number(membershipIdText);
    const membership = state.memberships.find((m) => m.company_id === company.id && m.id === id);
    if (!membership) throw fail(404, 'MEMBERSHIP_NOT_FOUND');
    return membership;
  }

  function roleFields(body, company, except) {
    requireObject(body);
    const name = requiredText(body, 'name').trim();
    const permissions = body.permissions ?? [];
    if (!Array.isArray(permissions) || permissions.some((p) => typeof p !== 'string')) {
      throw fail(422, 'DATA_ERROR', ['permissions']);
    }
    const unknown = permissions.filter((p) => !PERMISSION_KEYS.includes(p));
    if (unknown.length) throw fail(422, 'UNKNOWN_PERMISSION_KEYS', unknown);
    const duplicate = state.roles.some((r) => r.company_id === company.id && r !== except
      && r.name.toLowerCase() === name.toLowerCase());
    if (duplicate) throw fail(409, 'ROLE_NAME_DUPLICATED');
    return { name, permissions: [...new Set(permissions)] };
  }

  router
    .add('GET', '/companies', async (ctx) => {
      const account = await ctx.account();
      const ids = state.memberships.filter((m) => m.user_id === account.sub).map((m) => m.company_id);
      return { status: 200, body: state.companies.filter((c) => ids.includes(c.id)).map(companyJson) };
    })
    .add('POST', '/companies', async (ctx) => {
      const account = await ctx.account();
      const fields = companyFields(requireObject(ctx.body ?? {}), { creating: true });
      const company = state.addCompany(fields);
      state.addMembership(company.id, account.sub, 'owner');
      return { status: 201, body: companyJson(company) };
    })
    .add('GET', '/companies/:companyId', async (ctx) => {
      const { company } = await memberOf(ctx);
      return { status: 200, body: companyJson(company) };
    })
    .add('PATCH', '/companies/:companyId', async (ctx) => {
      const { company, membership } = await memberOf(ctx);
      if (!mayEditCompany(membership)) throw fail(403, 'NOT_COMPANY_OWNER');
      Object.assign(company, companyFields(requireObject(ctx.body ?? {}), { current: company }));
      return { status: 200, body: companyJson(company) };
    })
    .add('POST', '/companies/:companyId/reset', async (ctx) => {
      const { company } = await ownerOf(ctx);
      state.resetCompany(company);
      return { status: 200, body: { company_id: company.id, reset: true } };
    })

    .add('GET', '/companies/:companyId/roles', async (ctx) => {
      const { company } = await memberOf(ctx);
      return { status: 200, body: state.roles.filter((r) => r.company_id === company.id).map(roleJson) };
    })
    .add('POST', '/companies/:companyId/roles', async (ctx) => {
      const { company } = await ownerOf(ctx);
      const fields = roleFields(ctx.body, company);
      const role = { id: state.nextId(state.roles), company_id: company.id, ...fields };
      state.roles.push(role);
      return { status: 201, body: roleJson(role) };
    })
    .add('PATCH', '/companies/:companyId/roles/:roleId', async (ctx) => {
      const { company } = await ownerOf(ctx);
      const role = roleOf(company, ctx.params.roleId);
      Object.assign(role, roleFields(ctx.body, company, role));
      return { status: 200, body: roleJson(role) };
    })
    .add('DELETE', '/companies/:companyId/roles/:roleId', async (ctx) => {
      const { company } = await ownerOf(ctx);
      const role = roleOf(company, ctx.params.roleId);
      if (state.memberships.some((m) => m.company_id === company.id && m.role_id === role.id)) {
        throw fail(409, 'ROLE_IN_USE');
      }
      state.roles.splice(state.roles.indexOf(role), 1);
      return { status: 204 };
    })

    .add('GET', '/companies/:companyId/memberships', async (ctx) => {
      const { company } = await memberOf(ctx);
      const list = state.memberships.filter((m) => m.company_id === company.id).map((m) => state.membershipJson(m));
      return { status: 200, body: list };
    })
    .add('POST', '/companies/:companyId/memberships', async (ctx) => {
      const { company } = await ownerOf(ctx);
      const body = requireObject(ctx.body);
      const email = requiredText(body, 'email').trim();
      if (!EMAIL_PATTERN.test(email)) throw fail(422, 'DATA_ERROR', ['email']);
      const username = optionalText(body, 'username');
      const password = optionalText(body, 'password');
      const firstName = optionalText(body, 'first_name');
      const lastName = optionalText(body, 'last_name');
      let account = state.accountByEmail(email);
      if (!account) {
        // No account yet: the invitation creates one from the new-user fields.
        if (!username || !password || !firstName || !lastName) throw fail(404, 'MEMBER_USER_NOT_FOUND');
        if (!passwordAcceptable(password)) throw fail(400, 'PASSWORD_FORMAT');
        if (state.accountByUsername(username)) throw fail(409, 'USER_NAME_DUPLICATED');
        account = state.addAccount({ username, email, password, first_name: firstName, last_name: lastName });
      }
      if (state.membershipOf(company.id, account.sub)) throw fail(409, 'ALREADY_A_MEMBER');
      const membership = state.addMembership(company.id, account.sub, 'member');
      return { status: 201, body: state.membershipJson(membership) };
    })
    .add('DELETE', '/companies/:companyId/memberships/:membershipId', async (ctx) => {
      const { company } = await ownerOf(ctx);
      const membership = membershipIn(company, ctx.params.membershipId);
      const owners = state.memberships.filter((m) => m.company_id === company.id && m.role === 'owner');
      if (membership.role === 'owner' && owners.length <= 1) throw fail(409, 'CANNOT_REMOVE_LAST_OWNER');
      state.memberships.splice(state.memberships.indexOf(membership), 1);
      return { status: 204 };
    })
    .add('PATCH', '/companies/:companyId/memberships/:membershipId/role', async (ctx) => {
      const { company } = await ownerOf(ctx);
      const membership = membershipIn(company, ctx.params.membershipId);
      const body = requireObject(ctx.body);
      if (!('role_id' in body)) throw fail(422, 'DATA_ERROR', ['role_id']);
      if (body.role_id === null) {
        membership.role_id = null;
      } else {
        if (!Number.isInteger(body.role_id)) throw fail(422, 'DATA_ERROR', ['role_id']);
        membership.role_id = roleOf(company, body.role_id).id;
      }
      return { status: 200, body: state.membershipJson(membership) };
    });
}
