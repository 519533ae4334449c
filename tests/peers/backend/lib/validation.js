// Checks of request bodies; a member of the wrong kind answers 422 "DATA_ERROR" naming the member.
import { fail } from './http.js';

export function requireObject(body) {
  if (body === null || typeof body !== 'object' || Array.isArray(body)) throw fail(422, 'DATA_ERROR', ['body']);
  return body;
}

export function optionalText(body, key) {
  const value = body[key];
  if (value === undefined || value === null) return value;
  if (typeof value !== 'string') throw fail(422, 'DATA_ERROR', [key]);
  return value;
}

export function requiredText(body, key) {
  const value = optionalText(body, key);
  if (value === undefined || value === null || value.trim() === '') throw fail(422, 'DATA_ERROR', [key]);
  return value;
}

// A decimal sent as text or as a JSON number, kept as its text.
export function optionalDecimal(body, key) {
  const value = body[key];
  if (value === undefined || value === null) return value;
  const text = typeof value === 'number' ? String(value) : value;
  if (typeof text !== 'string' || !/^-?\d+(\.\d+)?$/.test(text.trim())) throw fail(422, 'DATA_ERROR', [key]);
  return text.trim();
}

export function optionalBoolean(body, key) {
  const value = body[key];
  if (value === undefined || value === null) return value;
  if (typeof value !== 'boolean') throw fail(422, 'DATA_ERROR', [key]);
  return value;
}

export function idParam(text) {
  if (!/^\d+$/.test(text)) throw fail(404, 'DATA_ROW_NOT_FOUND');
  return Number(text);
}

export const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

// At least 8 characters with an upper-case letter, a digit and a special character.
export function passwordAcceptable(password) {
  return typeof password === 'string' && password.length >= 8 && /[A-Z]/.test(password)
    && /\d/.test(password) && /[^A-Za-z0-9]/.test(password);
}
